// bench_program_keys [PRESSES]: the whole program under an Xvfb of its own, against the virtual
// receiver (--timestamps) and tovaris-script-target. Times from the receiver's last byte of a code
// to the first instruction of a bound Execute command (`date` writes the clock) and to the line a
// bound SendMessage leaves in the target's log; then the program's CPU while idle with a
// receiver and with none.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int64_t MonotonicNs(clockid_t clock = CLOCK_MONOTONIC)
{
	timespec now;
	clock_gettime(clock, &now);
	return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

std::string Beside(const char* name)
{
	return std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/" + name;
}

std::string ReadText(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

struct Child {
	pid_t pid = -1;
	int in = -1;
	int out = -1;
};

// Starts `argv` with `env` added; with `pipes`, its standard input and output are ours.
Child Start(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool pipes)
{
	int in[2] = {-1, -1}, out[2] = {-1, -1};
	if (pipes && (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0))
		return {};
	Child child;
	child.pid = fork();
	if (child.pid == 0) {
		prctl(PR_SET_PDEATHSIG, SIGKILL);
		for (const std::string& entry : env)
			putenv(strdup(entry.c_str()));
		int null = open("/dev/null", O_RDWR);
		dup2(pipes ? in[0] : null, STDIN_FILENO);
		dup2(pipes ? out[1] : null, STDOUT_FILENO);
		dup2(null, STDERR_FILENO);
		std::vector<char*> args;
		for (const std::string& arg : argv)
			args.push_back(const_cast<char*>(arg.c_str()));
		args.push_back(nullptr);
		execvp(args[0], args.data());
		_exit(127);
	}
	if (pipes) {
		close(in[0]);
		close(out[1]);
		child.in = in[1];
		child.out = out[0];
	}
	return child;
}

// One line of a child's output; empty after `timeoutMs`.
std::string ReadLine(int fd, int timeoutMs = 30000)
{
	std::string line;
	auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
	while (Clock::now() < deadline) {
		pollfd entry = {fd, POLLIN, 0};
		if (poll(&entry, 1, 100) <= 0)
			continue;
		char c;
		if (read(fd, &c, 1) != 1)
			break;
		if (c == '\n')
			return line;
		line += c;
	}
	return line;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 30000)
{
	auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
	while (Clock::now() < deadline) {
		if (condition())
			return true;
		std::this_thread::sleep_for(std::chrono::microseconds(100));
	}
	return false;
}

struct Bench {
	std::string folder;
	std::string display;
	Child receiver;
	Child program;
	size_t seen = 0;

	std::string Command(const std::string& command)
	{
		std::string line = command + "\n";
		if (write(receiver.in, line.data(), line.size()) != (ssize_t)line.size())
			return "";
		return ReadLine(receiver.out);
	}

	// Waits for `text` among the status texts shown since the last one waited for.
	bool Status(const std::string& text)
	{
		return WaitFor([&] {
			std::istringstream in(ReadText(folder + "/status"));
			std::vector<std::string> lines;
			for (std::string line; std::getline(in, line);)
				lines.push_back(line);
			for (size_t i = seen; i < lines.size(); i++) {
				if (lines[i] == text) {
					seen = i + 1;
					return true;
				}
			}
			return false;
		});
	}

	bool X(const std::string& command, std::string* first = nullptr)
	{
		FILE* pipe = popen(("DISPLAY=" + display + " " + command + " 2>/dev/null").c_str(), "r");
		if (pipe == nullptr)
			return false;
		char buffer[256] = {};
		bool got = fgets(buffer, sizeof(buffer), pipe) != nullptr;
		bool ok = pclose(pipe) == 0;
		if (first != nullptr && got)
			*first = std::string(buffer).substr(0, strcspn(buffer, "\n"));
		return ok;
	}
};

// CPU time of every thread of `pid`, in nanoseconds.
int64_t CpuNs(pid_t pid)
{
	int64_t total = 0;
	std::string tasks = "/proc/" + std::to_string(pid) + "/task";
	for (const auto& entry : std::filesystem::directory_iterator(tasks))
		total += strtoll(ReadText(entry.path().string() + "/schedstat").c_str(), nullptr, 10);
	return total;
}

double IdlePercent(pid_t pid, int seconds)
{
	int64_t cpu = CpuNs(pid);
	int64_t start = MonotonicNs();
	std::this_thread::sleep_for(std::chrono::seconds(seconds));
	return 100.0 * (CpuNs(pid) - cpu) / (double)(MonotonicNs() - start);
}

void Report(const char* name, std::vector<double> ms)
{
	std::sort(ms.begin(), ms.end());
	size_t p99 = std::min(ms.size() - 1, (size_t)(ms.size() * 0.99));
	printf("%-34s %6zu %9.2f %9.2f %9.2f %9.2f\n", name, ms.size(), ms.front(), ms[ms.size() / 2],
		ms[p99], ms.back());
}

} // namespace

int main(int argc, char** argv)
{
	int presses = argc > 1 ? atoi(argv[1]) : 60;
	Bench bench;
	char folderTemplate[] = "/tmp/bench_program_XXXXXX";
	bench.folder = mkdtemp(folderTemplate);
	std::string app = bench.folder + "/app";
	std::filesystem::create_directories(app + "/Configurations");
	std::filesystem::create_directories(bench.folder + "/config");
	std::filesystem::create_directories(bench.folder + "/run");
	std::filesystem::permissions(bench.folder + "/run", std::filesystem::perms::owner_all);
	std::filesystem::copy_file(Beside("tovaris"), app + "/tovaris");
	std::string stamp = bench.folder + "/stamp";
	std::ofstream(app + "/Configurations/Keys.zepc")
		<< "MessageReceiver = \"application/x-vnd.Tovaris-Bench\"\nTab Keys {\n\tStamp = Execute "
		   "\"date +%s%N > "
		<< stamp << ".new && mv " << stamp << ".new " << stamp
		<< "\"\n\tPing = SendMessage 'PING'\n}\n";

	// The writing end stays open across exec: Xvfb writes its display number there.
	int fds[2];
	if (pipe(fds) != 0)
		return 1;
	Child xvfb = Start({"sh", "-c",
						   "exec Xvfb -displayfd " + std::to_string(fds[1])
							   + " -screen 0 1024x768x24 -nolisten tcp"},
		{}, false);
	close(fds[1]);
	bench.display = ":" + ReadLine(fds[0], 15000);
	std::vector<std::string> env = {"DISPLAY=" + bench.display,
		"XDG_CONFIG_HOME=" + bench.folder + "/config", "XDG_RUNTIME_DIR=" + bench.folder + "/run",
		"TOVARIS_STATUS_LOG=" + bench.folder + "/status"};
	std::string log = bench.folder + "/target.log";
	Child target = Start(
		{Beside("tovaris-script-target"), "application/x-vnd.Tovaris-Bench", "--log", log}, env,
		false);
	bench.receiver = Start({Beside("tovaris-virtual-receiver"), "--timestamps"}, {}, true);
	std::string device = ReadLine(bench.receiver.out);
	env.push_back("TOVARIS_SERIAL_PORTS=" + device);
	bench.program = Start({app + "/tovaris"}, env, false);

	std::string window;
	const std::string keyA = "0a 0b 0c 0d 0e 0f", keyB = "1a 1b 1c 1d 1e 1f";
	bool ok = bench.Status("Ir receiver found!") && WaitFor([&] {
		return bench.X("xdotool search --onlyvisible --name '^Tovaris  by'", &window);
	});
	auto click = [&](int x, int y) {
		return bench.X("xdotool mousemove --window " + window + " " + std::to_string(x) + " "
			+ std::to_string(y) + " click 1");
	};
	ok = ok && click(20, 45) && bench.Status("TEACH MODE! (Teached: 0)");
	int taught = 0;
	for (auto [y, key] : {std::pair{74, keyA}, std::pair{98, keyB}}) {
		ok = ok && click(250, y) && WaitFor([&] {
			return bench.X("xdotool search --onlyvisible --name '^Press a key'");
		}) && bench.Command("hold " + key + " 3 100").rfind("ok", 0) == 0
			&& bench.Status("TEACH MODE! (Teached: " + std::to_string(++taught) + ")")
			&& WaitFor(
				[&] { return !bench.X("xdotool search --onlyvisible --name '^Press a key'"); });
	}
	ok = ok && click(20, 45) && bench.Status("Normal mode");
	if (!ok) {
		fprintf(stderr, "bench_program_keys: the program could not be set up\n");
		return 1;
	}

	// The realtime clock `date` writes, taken to the monotonic one the receiver stamps with.
	int64_t offset = MonotonicNs(CLOCK_REALTIME) - MonotonicNs();
	std::vector<double> execute, message;
	// A press comes at any moment of the receiver's poll, as a user's would: right after the
	// release was seen it would always wait nearly a whole poll.
	srand(1);
	auto randomPhase = [] {
		std::this_thread::sleep_for(std::chrono::microseconds(rand() % 50000));
	};
	for (int i = 0; i < presses && ok; i++) {
		std::filesystem::remove(stamp);
		randomPhase();
		std::string reply = bench.Command("key " + keyA);
		int64_t written = strtoll(reply.c_str() + 3, nullptr, 10) * 1000;
		ok = WaitFor([&] { return std::filesystem::exists(stamp); })
			&& bench.Status("No key is pressed");
		int64_t ran = strtoll(ReadText(stamp).c_str(), nullptr, 10) - offset;
		execute.push_back((ran - written) / 1e6);

		struct stat before = {};
		stat(log.c_str(), &before);
		randomPhase();
		reply = bench.Command("key " + keyB);
		written = strtoll(reply.c_str() + 3, nullptr, 10) * 1000;
		int64_t arrived = 0;
		ok = ok && WaitFor([&] {
			struct stat now = {};
			stat(log.c_str(), &now);
			arrived = MonotonicNs();
			return now.st_size > before.st_size;
		}) && bench.Status("No key is pressed");
		message.push_back((arrived - written) / 1e6);
	}
	if (!ok) {
		fprintf(stderr, "bench_program_keys: a press was not acted on\n");
		return 1;
	}
	printf("%-34s %6s %9s %9s %9s %9s\n", "key to", "n", "min ms", "median ms", "p99 ms", "max ms");
	Report("Execute (first instruction)", execute);
	Report("SendMessage (in the target's log)", message);

	printf("idle CPU with a receiver:  %.3f %% of a core\n", IdlePercent(bench.program.pid, 20));
	bench.Command("hangup");
	// The loss is seen within a poll; the search then pauses between empty passes.
	std::this_thread::sleep_for(std::chrono::seconds(2));
	printf("idle CPU with none:        %.3f %% of a core\n", IdlePercent(bench.program.pid, 20));

	for (pid_t pid : {bench.program.pid, target.pid, bench.receiver.pid, xvfb.pid}) {
		kill(pid, SIGTERM);
		waitpid(pid, nullptr, 0);
	}
	std::filesystem::remove_all(bench.folder);
	return 0;
}
