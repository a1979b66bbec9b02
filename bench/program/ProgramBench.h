// The whole program run for a benchmark: its own Xvfb, private folders, a receiver (the virtual
// IRman, a stand-in for a kernel lirc device or for an input device), keys taught through the window as a user
// teaches them, and the figures printed as a table.
#pragma once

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
#include <map>
#include <memory>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "FakeInputDevice.h"
#include "FakeLircDevice.h"

#include <ChildProcess.h>

namespace program_bench {

using Clock = std::chrono::steady_clock;

inline int64_t MonotonicNs(clockid_t clock = CLOCK_MONOTONIC)
{
	timespec now;
	clock_gettime(clock, &now);
	return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

inline std::string Beside(const char* name)
{
	return std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/" + name;
}

inline std::string ReadText(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// A program the bench started, stopped with SIGTERM when it goes.
using Child = std::unique_ptr<tovaris_test::ChildProcess>;

// Starts `argv` with `env` added; with `pipes`, its standard input and output are ours, else
// they are /dev/null, as its errors are.
inline Child Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
	bool pipes)
{
	using tovaris_test::ChildStream;
	return std::make_unique<tovaris_test::ChildProcess>(argv,
		tovaris_test::ChildOptions{.environment = env,
			.keepInputOpen = pipes,
			.output = pipes ? ChildStream::Capture : ChildStream::Discard,
			.error = ChildStream::Discard,
			.stopGently = true});
}

// One line of a child's output; empty after `timeoutMs`.
inline std::string ReadLine(tovaris_test::ChildProcess& child, int timeoutMs = 30000)
{
	std::string line;
	child.ReadOutputLine(&line, std::chrono::milliseconds(timeoutMs));
	return line;
}

inline bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 30000)
{
	auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
	while (Clock::now() < deadline) {
		if (condition())
			return true;
		std::this_thread::sleep_for(std::chrono::microseconds(100));
	}
	return false;
}

// How the codes of the two keys reach the program. Moments are CLOCK_MONOTONIC nanoseconds.
class KeyInput {
public:
	virtual ~KeyInput() = default;
	virtual bool Ready() = 0;
	// The entries that lead the program to the receiver.
	virtual std::vector<std::string> Environment() = 0;
	// Three equal codes: what the teaching popup waits for.
	virtual bool Teach(int key) = 0;
	// One press; the moment the program could first have read the whole code, or -1.
	virtual int64_t Press(int key) = 0;
};

class IrmanInput : public KeyInput {
public:
	IrmanInput()
	{
		fReceiver = Start({Beside("tovaris-virtual-receiver"), "--timestamps"}, {}, true);
		fDevice = ReadLine(*fReceiver);
	}

	bool Ready() override { return !fDevice.empty(); }
	std::vector<std::string> Environment() override { return {"TOVARIS_SERIAL_PORTS=" + fDevice}; }
	bool Teach(int key) override
	{
		return Command("hold " + kKeys[key] + " 3 100").rfind("ok", 0) == 0;
	}

	int64_t Press(int key) override
	{
		std::string reply = Command("key " + kKeys[key]);
		if (reply.rfind("ok ", 0) != 0)
			return -1;
		// The receiver stamps its last byte in microseconds.
		return strtoll(reply.c_str() + 3, nullptr, 10) * 1000;
	}

	std::string Command(const std::string& command)
	{
		if (!fReceiver->WriteInput(command + "\n"))
			return "";
		return ReadLine(*fReceiver);
	}

private:
	inline static const std::string kKeys[2] = {"0a 0b 0c 0d 0e 0f", "1a 1b 1c 1d 1e 1f"};
	Child fReceiver;
	std::string fDevice;
};

class KernelInput : public KeyInput {
public:
	explicit KernelInput(const std::string& path) : fDevice(path) {}

	bool Ready() override { return fDevice.Ready(); }

	// The program's Execute commands inherit the stand-in's preloaded library: /bin/sh and `date`
	// load it too, a little more than with a real device.
	std::vector<std::string> Environment() override
	{
		std::vector<std::string> entries = tovaris_test::FakeLircDevice::Environment();
		entries.push_back("TOVARIS_SERIAL_PORTS=" + fDevice.Path());
		return entries;
	}

	bool Teach(int key) override
	{
		lirc_scancode record = Record(key);
		return fDevice.Write({record, record, record});
	}

	int64_t Press(int key) override
	{
		int64_t written = MonotonicNs();
		return fDevice.Write({Record(key)}) ? written : -1;
	}

private:
	// NEC, as most remotes' codes decode.
	static lirc_scancode Record(int key)
	{
		return tovaris_test::FakeLircDevice::Record(9, key == 0 ? 0x0a0b0c : 0x1a1b1c);
	}

	tovaris_test::FakeLircDevice fDevice;
};

// A remote input device found by the search of a folder of its own: the kernel's events of a key
// with its scancode, as a USB remote reports them.
class InputDeviceInput : public KeyInput {
public:
	explicit InputDeviceInput(const std::string& folder)
		: fFolder(folder),
		  fDevice(folder + "/event0")
	{
	}

	bool Ready() override { return fDevice.Ready(); }

	std::vector<std::string> Environment() override
	{
		std::vector<std::string> entries = tovaris_test::FakeInputDevice::Environment();
		entries.push_back("TOVARIS_SERIAL_PORTS=");
		entries.push_back("TOVARIS_INPUT_DEVICES=" + fFolder);
		return entries;
	}

	bool Teach(int key) override
	{
		return Write(key, 1) && Write(key, 2) && Write(key, 2) && Write(key, 0);
	}

	// The press and its release in one write: the release does not hold up the press.
	int64_t Press(int key) override
	{
		std::vector<input_event> events = Events(key, 1);
		std::vector<input_event> release = Events(key, 0);
		events.insert(events.end(), release.begin(), release.end());
		int64_t written = MonotonicNs();
		return fDevice.Write(events) ? written : -1;
	}

private:
	static std::vector<input_event> Events(int key, int32_t value)
	{
		return tovaris_test::FakeInputDevice::Key(key == 0 ? KEY_PLAYPAUSE : KEY_VOLUMEUP, value,
			key == 0 ? 0xc00cd : 0xc00e9);
	}

	bool Write(int key, int32_t value) { return fDevice.Write(Events(key, value)); }

	std::string fFolder;
	tovaris_test::FakeInputDevice fDevice;
};

// Sees the target's log grow when it is written, rather than at the next look at its size.
class LogWatch {
public:
	explicit LogWatch(const std::string& path) : fPath(path)
	{
		fDescriptor = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
		if (fDescriptor >= 0 && inotify_add_watch(fDescriptor, path.c_str(), IN_MODIFY) < 0) {
			close(fDescriptor);
			fDescriptor = -1;
		}
	}
	~LogWatch()
	{
		if (fDescriptor >= 0)
			close(fDescriptor);
	}

	bool Ready() const { return fDescriptor >= 0; }

	off_t Size() const
	{
		struct stat info = {};
		stat(fPath.c_str(), &info);
		return info.st_size;
	}

	// Forgets what was written so far.
	void Drain()
	{
		char events[4096];
		while (read(fDescriptor, events, sizeof(events)) > 0) {
		}
	}

	// The moment the log grew past `size`, or -1 after `timeoutMs`.
	int64_t WaitPast(off_t size, int timeoutMs = 30000)
	{
		int64_t deadline = MonotonicNs() + (int64_t)timeoutMs * 1000000;
		for (int64_t now = MonotonicNs(); now < deadline; now = MonotonicNs()) {
			pollfd entry = {fDescriptor, POLLIN, 0};
			if (poll(&entry, 1, (int)((deadline - now) / 1000000) + 1) <= 0)
				continue;
			int64_t woken = MonotonicNs();
			Drain();
			if (Size() > size)
				return woken;
		}
		return -1;
	}

private:
	std::string fPath;
	int fDescriptor = -1;
};

// The program, its own Xvfb and the script target, in a folder of their own.
struct Bench {
	std::string folder;
	std::string display;
	std::string stamp;
	std::string log;
	Child xvfb;
	Child target;
	Child program;
	size_t seen = 0;

	Bench()
	{
		char folderTemplate[] = "/tmp/bench_program_XXXXXX";
		if (mkdtemp(folderTemplate) != nullptr)
			folder = folderTemplate;
		stamp = folder + "/stamp";
		log = folder + "/target.log";
	}

	~Bench()
	{
		for (Child* child : {&program, &target, &xvfb})
			child->reset();
		if (!folder.empty())
			std::filesystem::remove_all(folder);
	}

	// Starts the script target and the program on `input`, with an Execute and a SendMessage to
	// teach.
	bool Start(KeyInput& input)
	{
		if (folder.empty() || !input.Ready())
			return false;
		std::ostringstream keys;
		keys << "MessageReceiver = \"application/x-vnd.Tovaris-Bench\"\nTab Keys {\n\tStamp = "
				"Execute \"date +%s%N > "
			 << stamp << ".new && mv " << stamp << ".new " << stamp
			 << "\"\n\tPing = SendMessage 'PING'\n}\n";
		if (!StartX())
			return false;
		target = program_bench::Start(
			{Beside("tovaris-script-target"), "application/x-vnd.Tovaris-Bench", "--log", log},
			Environment(), false);
		return StartProgram(input, keys.str(), {})
			&& WaitFor([&] { return std::filesystem::exists(log); });
	}

	// Its private folders and its own X server, once.
	bool StartX()
	{
		if (!display.empty())
			return true;
		std::filesystem::create_directories(folder + "/config");
		std::filesystem::create_directories(folder + "/run");
		std::filesystem::permissions(folder + "/run", std::filesystem::perms::owner_all);
		// Xvfb tells its display number on its standard output.
		xvfb = program_bench::Start(
			{"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {},
			true);
		std::string number = ReadLine(*xvfb, 15000);
		if (number.empty())
			return false;
		display = ":" + number;
		return true;
	}

	// What the program and the programs around it share: the display and private folders.
	std::vector<std::string> Environment() const
	{
		return {"DISPLAY=" + display, "XDG_CONFIG_HOME=" + folder + "/config",
			"XDG_RUNTIME_DIR=" + folder + "/run", "XDG_DATA_HOME=" + folder + "/data",
			"TOVARIS_STATUS_LOG=" + folder + "/status"};
	}

	// The program on `input` with one configuration, `configuration`, and `extra` added to its
	// environment, once it has found the receiver.
	bool StartProgram(KeyInput& input, const std::string& configuration,
		const std::vector<std::string>& extra)
	{
		if (folder.empty() || !input.Ready() || !StartX())
			return false;
		std::string app = folder + "/app";
		std::filesystem::create_directories(app + "/Configurations");
		std::filesystem::copy_file(Beside("tovaris"), app + "/tovaris");
		std::ofstream(app + "/Configurations/Keys.zepc") << configuration;
		std::vector<std::string> env = Environment();
		for (const std::string& entry : input.Environment())
			env.push_back(entry);
		env.insert(env.end(), extra.begin(), extra.end());
		program = program_bench::Start({app + "/tovaris"}, env, false);
		return Status("Ir receiver found!");
	}

	// Binds the first key to the first function and the second to the second; with
	// `autoLaunch`, Auto launch is ticked first, so a target that is not running is started.
	bool Teach(KeyInput& input, bool autoLaunch = false)
	{
		std::string window;
		bool ok = WaitFor([&] {
			return X({"xdotool", "search", "--onlyvisible", "--name", "^Tovaris  by"}, &window);
		});
		auto click = [&](int x, int y) {
			return X({"xdotool", "mousemove", "--window", window, std::to_string(x),
				std::to_string(y), "click", "1"});
		};
		if (autoLaunch)
			ok = ok && click(85, 45);
		ok = ok && click(20, 45) && Status("TEACH MODE! (Teached: 0)");
		for (int key = 0; key < 2; key++) {
			ok = ok && click(250, key == 0 ? 74 : 98) && WaitFor([&] {
				return X({"xdotool", "search", "--onlyvisible", "--name", "^Press a key"});
			}) && input.Teach(key)
				&& Status("TEACH MODE! (Teached: " + std::to_string(key + 1) + ")") && WaitFor([&] {
					   return !X({"xdotool", "search", "--onlyvisible", "--name", "^Press a key"});
				   });
		}
		return ok && click(20, 45) && Status("Normal mode");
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

	// Runs `argv` on the bench's display; true when it succeeds, with the first line it printed
	// in `first`.
	bool X(const std::vector<std::string>& argv, std::string* first = nullptr)
	{
		tovaris_test::ChildRun run = tovaris_test::RunToEnd(argv,
			{.environment = {"DISPLAY=" + display}, .error = tovaris_test::ChildStream::Discard});
		if (first != nullptr && !run.out.empty())
			*first = run.out.substr(0, run.out.find('\n'));
		return run.status == 0;
	}
};

// CPU time of every thread of `pid`, in nanoseconds.
inline int64_t CpuNs(pid_t pid)
{
	int64_t total = 0;
	std::string tasks = "/proc/" + std::to_string(pid) + "/task";
	for (const auto& entry : std::filesystem::directory_iterator(tasks))
		total += strtoll(ReadText(entry.path().string() + "/schedstat").c_str(), nullptr, 10);
	return total;
}

// True once every thread of each of `pids` waits (for a descriptor, a lock or the disk): what the
// program shows is written before it is drawn, so the work of a key goes on after its status
// line is seen. False after `timeoutMs`.
inline bool WaitUntilAsleep(const std::vector<pid_t>& pids, int timeoutMs = 1000)
{
	return WaitFor(
		[&] {
			for (pid_t pid : pids) {
				std::string tasks = "/proc/" + std::to_string(pid) + "/task";
				std::error_code gone;
				for (const auto& entry : std::filesystem::directory_iterator(tasks, gone)) {
					// The state follows the name in parentheses, which may hold anything.
					std::string stat = ReadText(entry.path().string() + "/stat");
					size_t end = stat.rfind(')');
					if (end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'R')
						return false;
				}
			}
			return true;
		},
		timeoutMs);
}

// What the threads of a process have done so far, by thread name (threads of one name added up):
// their wake-ups (voluntary switches: each one a wait that ended) and their CPU in nanoseconds.
struct ThreadUse {
	long wakeups = 0;
	int64_t cpuNs = 0;
};
using ThreadUses = std::map<std::string, ThreadUse>;

inline ThreadUses ThreadUsesOf(pid_t pid)
{
	ThreadUses uses;
	std::string tasks = "/proc/" + std::to_string(pid) + "/task";
	std::error_code gone;
	for (const auto& entry : std::filesystem::directory_iterator(tasks, gone)) {
		std::string task = entry.path().string();
		std::string name = ReadText(task + "/comm");
		if (!name.empty() && name.back() == '\n')
			name.pop_back();
		ThreadUse& use = uses[name];
		use.cpuNs += strtoll(ReadText(task + "/schedstat").c_str(), nullptr, 10);
		std::string status = ReadText(task + "/status");
		size_t at = status.find("\nvoluntary_ctxt_switches:");
		if (at != std::string::npos)
			use.wakeups += strtol(status.c_str() + at + 26, nullptr, 10);
	}
	return uses;
}

// What each thread did between `before` and `after`, added to `keys` as one more key; a thread
// that came or went meanwhile counts from nothing or not at all.
using ThreadKeys = std::map<std::string, std::vector<ThreadUse>>;

inline void AddThreadUses(const ThreadUses& before, const ThreadUses& after, ThreadKeys* keys)
{
	for (const auto& [name, use] : after) {
		auto then = before.find(name);
		ThreadUse key = use;
		if (then != before.end()) {
			key.wakeups -= then->second.wakeups;
			key.cpuNs -= then->second.cpuNs;
		}
		(*keys)[name].push_back(key);
	}
}

// One line per thread that woke or ran: its wake-ups and CPU per key, the median key's and the
// mean (which a few keys held up by the machine's other work raise).
inline void ReportThreadUses(const char* process, const ThreadKeys& keys)
{
	for (const auto& [name, uses] : keys) {
		std::vector<long> wakeups;
		std::vector<int64_t> cpu;
		for (const ThreadUse& use : uses) {
			wakeups.push_back(use.wakeups);
			cpu.push_back(use.cpuNs);
		}
		std::sort(wakeups.begin(), wakeups.end());
		std::sort(cpu.begin(), cpu.end());
		double meanWakeups = 0, meanCpu = 0;
		for (size_t i = 0; i < uses.size(); i++) {
			meanWakeups += wakeups[i] / (double)uses.size();
			meanCpu += cpu[i] / 1e3 / (double)uses.size();
		}
		if (meanWakeups == 0 && meanCpu == 0)
			continue;
		printf("  %-14s %-16s %5ld (%5.2f) %16.1f (%6.1f)\n", process, name.c_str(),
			wakeups[uses.size() / 2], meanWakeups, cpu[uses.size() / 2] / 1e3, meanCpu);
	}
}

inline double IdlePercent(pid_t pid, int seconds)
{
	int64_t cpu = CpuNs(pid);
	int64_t start = MonotonicNs();
	std::this_thread::sleep_for(std::chrono::seconds(seconds));
	return 100.0 * (CpuNs(pid) - cpu) / (double)(MonotonicNs() - start);
}

inline void Report(const char* name, std::vector<double> ms)
{
	if (ms.empty())
		return;
	std::sort(ms.begin(), ms.end());
	size_t p99 = std::min(ms.size() - 1, (size_t)(ms.size() * 0.99));
	printf("%-34s %6zu %9.2f %9.2f %9.2f %9.2f\n", name, ms.size(), ms.front(), ms[ms.size() / 2],
		ms[p99], ms.back());
}

} // namespace program_bench
