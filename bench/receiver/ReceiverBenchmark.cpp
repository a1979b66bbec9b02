// bench_receiver: what the receiver monitor costs and how fast it reports a key.
//   CPU and wake-ups of tovaris-monitor over an idle stretch, with a (virtual) receiver present
//   and with no device at all; latency from the virtual receiver writing a code to the monitor
//   printing it; key presses lost when the bytes come at the IRman's line rate (9600 bit/s), at
//   random moments against the link's poll; the time from a code posted by the link to its line
//   read from the monitor's looper; the time a stop request takes during the pause between empty
//   passes; and for a kernel lirc device, a LIRC daemon and a remote input device (fakes of each),
//   the latency from a record, line or events written to the monitor's line, and the monitor's
//   idle CPU with each.
//
//   bench_receiver [--idle-seconds N] [--presses N] [--line-presses N] [--source-presses N]
#include <ChildProcess.h>
#include <DaemonSource.h>
#include <EvdevSource.h>
#include <FakeInputDevice.h>
#include <FakeLircDevice.h>
#include <FakeLircd.h>
#include <MonitorLooper.h>
#include <SerPort.h>

#include <OS.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <poll.h>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string sBinaryFolder;

[[noreturn]] void Fail(const std::string& what)
{
	fprintf(stderr, "bench_receiver: %s\n", what.c_str());
	exit(1);
}

// A tool of the build with a line-by-line conversation on its standard streams.
class Child {
public:
	Child(const std::string& name, const std::vector<std::string>& arguments,
		const std::vector<std::string>& environment)
	{
		std::vector<std::string> argv{sBinaryFolder + "/" + name};
		argv.insert(argv.end(), arguments.begin(), arguments.end());
		// The monitor's diagnostics are not part of the figures.
		fProcess = std::make_unique<tovaris_test::ChildProcess>(argv,
			tovaris_test::ChildOptions{.environment = environment,
				.keepInputOpen = true,
				.error = tovaris_test::ChildStream::Discard,
				.stopGently = true});
		if (!fProcess->Started())
			Fail("cannot start " + argv[0]);
	}

	// Ends it and waits until it has ended.
	void Stop() { fProcess->Stop(); }

	pid_t Pid() const { return fProcess->Pid(); }

	// The next line and when it was read (system_time).
	std::string ReadLine(bigtime_t* when = nullptr)
	{
		std::string line;
		if (!TryReadLine(&line, when, 10000))
			Fail("no line in time");
		return line;
	}

	// False when no line came within `timeoutMs`.
	bool TryReadLine(std::string* line, bigtime_t* when, int timeoutMs)
	{
		if (!fProcess->ReadOutputLine(line, std::chrono::milliseconds(timeoutMs)))
			return false;
		if (when != nullptr)
			*when = system_time();
		return true;
	}

	void WriteLine(const std::string& line)
	{
		if (!fProcess->WriteInput(line + "\n"))
			Fail("write to a tool");
	}

private:
	std::unique_ptr<tovaris_test::ChildProcess> fProcess;
};

// `read` applied to one file of every thread of a process, summed.
long long SumOverThreads(pid_t pid, const char* file, long long (*read)(FILE*))
{
	std::string folder = "/proc/" + std::to_string(pid) + "/task";
	DIR* tasks = opendir(folder.c_str());
	if (tasks == nullptr)
		Fail("cannot read " + folder);
	long long total = 0;
	while (dirent* entry = readdir(tasks)) {
		if (entry->d_name[0] == '.')
			continue;
		std::string path = folder + "/" + entry->d_name + "/" + file;
		FILE* stream = fopen(path.c_str(), "r");
		if (stream == nullptr)
			continue;
		total += read(stream);
		fclose(stream);
	}
	closedir(tasks);
	return total;
}

// CPU time, in nanoseconds.
long long ReadRunTime(FILE* schedstat)
{
	long long running = 0;
	return fscanf(schedstat, "%lld", &running) == 1 ? running : 0;
}

// Every time a thread was switched out, whether it went to sleep or was preempted; each counts
// as one wake-up when it runs again.
long long ReadSwitches(FILE* status)
{
	long long total = 0;
	char line[256];
	while (fgets(line, sizeof(line), status) != nullptr) {
		long long count = 0;
		if (sscanf(line, "voluntary_ctxt_switches: %lld", &count) == 1
			|| sscanf(line, "nonvoluntary_ctxt_switches: %lld", &count) == 1)
			total += count;
	}
	return total;
}

struct Idle {
	double cpuPercent;
	double wakeUpsPerSecond;
};

Idle MeasureIdle(pid_t pid, int seconds)
{
	long long cpuBefore = SumOverThreads(pid, "schedstat", ReadRunTime);
	long long switchesBefore = SumOverThreads(pid, "status", ReadSwitches);
	bigtime_t start = system_time();
	snooze((bigtime_t)seconds * 1000000);
	long long cpu = SumOverThreads(pid, "schedstat", ReadRunTime) - cpuBefore;
	long long switches = SumOverThreads(pid, "status", ReadSwitches) - switchesBefore;
	double wall = (double)(system_time() - start);
	return {100.0 * (double)cpu / (wall * 1000.0), (double)switches * 1000000.0 / wall};
}

void PrintIdle(const char* what, int seconds, const Idle& idle)
{
	printf("monitor idle, %-22s (%2d s):   %.3f %% of one core, %.1f wake-ups/s\n", what, seconds,
		idle.cpuPercent, idle.wakeUpsPerSecond);
	fflush(stdout);
}

struct Figures {
	double minimum, median, p99, maximum;
};

Figures Summarize(std::vector<double> samples)
{
	std::sort(samples.begin(), samples.end());
	auto at = [&](double fraction) {
		size_t index = (size_t)(fraction * (double)(samples.size() - 1) + 0.5);
		return samples[std::min(index, samples.size() - 1)];
	};
	return {samples.front(), at(0.5), at(0.99), samples.back()};
}

void PrintFigures(const char* what, const Figures& figures, const char* unit)
{
	printf("%-44s min %8.3f  median %8.3f  p99 %8.3f  max %8.3f %s\n", what, figures.minimum,
		figures.median, figures.p99, figures.maximum, unit);
}

void WaitFor(Child& child, const std::string& expected)
{
	std::string line = child.ReadLine();
	if (line != expected)
		Fail("expected \"" + expected + "\", got \"" + line + "\"");
}

// Key presses from a source that hands over whole codes, each written at a random moment: the
// latency from the write to the monitor's line, and the monitor's CPU while the source is idle.
void MeasureSource(const char* what, const std::vector<std::string>& environment, int presses,
	int idleSeconds, const std::function<void(int)>& press,
	const std::function<std::string(int)>& line)
{
	Child monitor("tovaris-monitor", {}, environment);
	WaitFor(monitor, "Ir receiver found!");
	PrintIdle((std::string(what) + " present").c_str(), idleSeconds,
		MeasureIdle(monitor.Pid(), idleSeconds));

	std::mt19937 random(4242);
	std::uniform_int_distribution<int> phase(0, 20000);
	std::vector<double> latencies;
	for (int i = 0; i < presses; i++) {
		snooze(phase(random));
		bigtime_t written = system_time();
		press(i);
		bigtime_t printed = 0;
		std::string got = monitor.ReadLine(&printed);
		// A release comes in between when a press waited past the release delay.
		if (got == "No key is pressed")
			got = monitor.ReadLine(&printed);
		if (got != line(i))
			Fail(std::string(what) + ": expected \"" + line(i) + "\", got \"" + got + "\"");
		latencies.push_back((double)(printed - written) / 1000.0);
	}
	PrintFigures(
		(std::string(what) + ": write to printed line, " + std::to_string(presses) + " presses:")
			.c_str(),
		Summarize(latencies), "ms");

	// The link waits long on an idle source; a stop must still end the wait at once.
	snooze(500000);
	bigtime_t stop = system_time();
	monitor.Stop();
	printf("%s: stop while idle to exit:   %.3f ms\n", what, (system_time() - stop) / 1000.0);
	fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
	int idleSeconds = 10;
	int presses = 60;
	int linePresses = 100;
	int sourcePresses = 300;
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "--idle-seconds") == 0 && i + 1 < argc)
			idleSeconds = std::max(1, atoi(argv[++i]));
		else if (strcmp(argv[i], "--presses") == 0 && i + 1 < argc)
			presses = std::max(2, atoi(argv[++i]));
		else if (strcmp(argv[i], "--line-presses") == 0 && i + 1 < argc)
			linePresses = std::clamp(atoi(argv[++i]), 1, 256);
		else if (strcmp(argv[i], "--source-presses") == 0 && i + 1 < argc)
			sourcePresses = std::max(2, atoi(argv[++i]));
		else {
			fprintf(stderr,
				"Usage: bench_receiver [--idle-seconds N] [--presses N] "
				"[--line-presses N] [--source-presses N]\n");
			return 2;
		}
	}
	char self[PATH_MAX];
	ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
	if (length <= 0)
		Fail("cannot find myself");
	self[length] = '\0';
	sBinaryFolder = self;
	sBinaryFolder.erase(sBinaryFolder.rfind('/'));

	{
		// Whole codes at once, so that a press lost on the line cannot stall the latency figures.
		Child receiver("tovaris-virtual-receiver", {"--timestamps", "--burst"}, {});
		std::string device = receiver.ReadLine();
		Child monitor("tovaris-monitor", {},
			{std::string(TOVARIS_SERIAL_PORTS_VARIABLE) + "=" + device});
		WaitFor(monitor, "Ir receiver found!");

		PrintIdle("receiver present", idleSeconds, MeasureIdle(monitor.Pid(), idleSeconds));

		// Key presses at random moments against the 50 ms poll, each released before the next.
		std::mt19937 random(12345);
		std::uniform_int_distribution<int> phase(0, 60000);
		std::vector<double> latencies;
		for (int i = 0; i < presses; i++) {
			snooze(phase(random));
			receiver.WriteLine("key 01 02 03 04 05 06");
			std::string ack = receiver.ReadLine();
			if (ack.rfind("ok ", 0) != 0)
				Fail("virtual receiver: " + ack);
			bigtime_t written = strtoll(ack.c_str() + 3, nullptr, 10);
			bigtime_t printed = 0;
			std::string line = monitor.ReadLine(&printed);
			if (line != "Key <01,02,03,04,05,06>")
				Fail("unexpected line: " + line);
			latencies.push_back((double)(printed - written) / 1000.0);
			WaitFor(monitor, "No key is pressed");
		}
		PrintFigures(("write to printed line, " + std::to_string(presses) + " presses:").c_str(),
			Summarize(latencies), "ms");
		fflush(stdout);
	}

	{
		// Each press its own code, sent at random moments against the 50 ms poll; the gaps stay
		// under the 200 ms release, as typing does.
		Child receiver("tovaris-virtual-receiver", {}, {});
		std::string device = receiver.ReadLine();
		Child monitor("tovaris-monitor", {},
			{std::string(TOVARIS_SERIAL_PORTS_VARIABLE) + "=" + device});
		WaitFor(monitor, "Ir receiver found!");
		std::mt19937 random(777);
		std::uniform_int_distribution<int> gap(60000, 160000);
		for (int i = 0; i < linePresses; i++) {
			snooze(gap(random));
			char command[64];
			snprintf(command, sizeof(command), "key 10 20 30 40 50 %02x", i);
			receiver.WriteLine(command);
			if (receiver.ReadLine() != "ok")
				Fail("virtual receiver refused a key");
		}
		int arrived = 0;
		int wrong = 0;
		int previous = -1;
		for (std::string line; monitor.TryReadLine(&line, nullptr, 1000);) {
			if (line == "No key is pressed")
				continue;
			unsigned int last = 0;
			if (sscanf(line.c_str(), "Key <10,20,30,40,50,%02x>", &last) == 1
				&& (int)last > previous && (int)last < linePresses) {
				arrived++;
				previous = (int)last;
			} else
				wrong++;
		}
		printf(
			"presses lost at the line rate, %3d presses:   %d (%.1f %%), %d wrong or out of order\n",
			linePresses, linePresses - arrived, 100.0 * (linePresses - arrived) / linePresses,
			wrong);
		fflush(stdout);
	}

	char folderTemplate[] = "/tmp/bench-receiver-XXXXXX";
	if (mkdtemp(folderTemplate) == nullptr)
		Fail("mkdtemp");
	const std::string folder = folderTemplate;
	{
		tovaris_test::FakeLircDevice device(folder + "/lirc0");
		if (!device.Ready())
			Fail("cannot make " + device.Path());
		std::vector<std::string> environment = tovaris_test::FakeLircDevice::Environment();
		environment.push_back(std::string(TOVARIS_SERIAL_PORTS_VARIABLE) + "=" + device.Path());
		MeasureSource(
			"kernel device", environment, sourcePresses, idleSeconds,
			[&](int i) {
				if (!device.Write({tovaris_test::FakeLircDevice::Record(9, 0x100 + i % 200)}))
					Fail("write to the fake device");
			},
			[](int i) {
				char line[64];
				snprintf(line, sizeof(line), "Key <09,00,00,00,%02x,%02x>", (0x100 + i % 200) >> 8,
					(0x100 + i % 200) & 0xff);
				return std::string(line);
			});
	}
	{
		tovaris_test::FakeLircd daemon(folder + "/lircd");
		MeasureSource(
			"LIRC daemon",
			{std::string(TOVARIS_SERIAL_PORTS_VARIABLE) + "=lircd:" + folder + "/lircd"},
			sourcePresses, idleSeconds,
			[&](int i) {
				char line[64];
				snprintf(line, sizeof(line), "%016x 00 KEY_%d bench\n", i % 200, i % 200);
				if (daemon.Send(line) != 1)
					Fail("send from the fake daemon");
			},
			[](int i) {
				KeyCode code = DaemonFingerprint("bench", "KEY_" + std::to_string(i % 200));
				char line[64];
				snprintf(line, sizeof(line), "Key <%02x,%02x,%02x,%02x,%02x,%02x> KEY_%d", code[0],
					code[1], code[2], code[3], code[4], code[5], i % 200);
				return std::string(line);
			});
	}
	{
		std::filesystem::create_directory(folder + "/input");
		tovaris_test::FakeInputDevice device(folder + "/input/event0");
		if (!device.Ready())
			Fail("cannot make " + device.Path());
		std::vector<std::string> environment = tovaris_test::FakeInputDevice::Environment();
		environment.push_back(std::string(TOVARIS_SERIAL_PORTS_VARIABLE) + "=");
		environment.push_back("TOVARIS_INPUT_DEVICES=" + folder + "/input");
		// A press and its release in one write, as a quick tap reaches the device.
		MeasureSource(
			"input device", environment, sourcePresses, idleSeconds,
			[&](int i) {
				std::vector<input_event> events = tovaris_test::FakeInputDevice::Key(KEY_OK, 1,
					0x100 + i % 200);
				std::vector<input_event> release = tovaris_test::FakeInputDevice::Key(KEY_OK, 0,
					0x100 + i % 200);
				events.insert(events.end(), release.begin(), release.end());
				if (!device.Write(events))
					Fail("write to the fake input device");
			},
			[](int i) {
				KeyCode code = InputFingerprint({BUS_USB, 0x1234, 0x5678}, true, 0x100 + i % 200);
				char line[64];
				snprintf(line, sizeof(line), "Key <%02x,%02x,%02x,%02x,%02x,%02x> KEY_OK", code[0],
					code[1], code[2], code[3], code[4], code[5]);
				return std::string(line);
			});
	}
	std::filesystem::remove_all(folder);

	{
		Child monitor("tovaris-monitor", {}, {std::string(TOVARIS_SERIAL_PORTS_VARIABLE) + "="});
		snooze(500000);
		PrintIdle("no device at all", idleSeconds, MeasureIdle(monitor.Pid(), idleSeconds));
	}

	// Everything after the read: the posted copy, the looper's dispatch, the formatted line
	// written, and the reading end of the pipe woken.
	{
		setenv(TOVARIS_SERIAL_PORTS_VARIABLE, "", 1);
		int pipeEnds[2];
		if (pipe(pipeEnds) != 0)
			Fail("pipe");
		MonitorLooper* looper = new MonitorLooper(pipeEnds[1]);
		looper->Run();
		SerPort* link = new SerPort;
		link->SetLooper(looper);
		uchar code[6] = {1, 2, 3, 4, 5, 6};
		std::vector<double> samples;
		char buffer[64];
		for (int i = 0; i < 2000; i++) {
			bigtime_t start = system_time();
			link->SendKeyPressedMsg(code);
			ssize_t got = 0;
			while (got < 24) {
				ssize_t part = read(pipeEnds[0], buffer + got, sizeof(buffer) - got);
				if (part <= 0)
					Fail("monitor looper pipe");
				got += part;
			}
			samples.push_back((double)(system_time() - start));
		}
		PrintFigures("code posted to line read, 2000 codes:", Summarize(samples), "µs");

		// Stops at random moments of the pause between two empty passes.
		std::vector<double> stops;
		std::mt19937 random(54321);
		std::uniform_int_distribution<int> moment(0, 900000);
		for (int i = 0; i < 5; i++) {
			snooze(100000 + moment(random));
			bigtime_t start = system_time();
			link->StopRunning();
			stops.push_back((double)(system_time() - start) / 1000.0);
			link->StartRunning();
		}
		PrintFigures("stop request during the empty-list pause:", Summarize(stops), "ms");
		delete link;
		if (looper->Lock())
			looper->Quit();
		close(pipeEnds[0]);
		close(pipeEnds[1]);
	}
	return 0;
}
