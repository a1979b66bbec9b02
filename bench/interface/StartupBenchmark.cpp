// bench_interface_startup [RUNS] [PROGRAM...]: start-up of the program itself (tovaris with no
// receiver: its main window) and of tovaris-kit-gallery beside xlogo (a plain Xlib/Xt program),
// at scale 1 and 2, taking turns in the same run under an Xvfb server of its own. For each: exec
// to a mapped window and to its first frame drawn (the pixels then stay the same for 200 ms),
// the threads it started until then, its CPU time from exec to one idle second after that, its
// wake-ups in that idle second and its resident memory. Further programs (an older build, a
// variant) are shown with their difference from this build's program of the same name.
#include <ChildProcess.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

using tovaris_test::ChildOptions;
using tovaris_test::ChildProcess;
using tovaris_test::ChildStream;

// An Xvfb of the benchmark's own; it tells its display number on its standard output.
std::unique_ptr<ChildProcess> StartXvfb(std::string* display)
{
	auto server = std::make_unique<ChildProcess>(std::vector<std::string>{"Xvfb", "-displayfd", "1",
													 "-screen", "0", "2048x1536x24", "-nolisten",
													 "tcp", "-noreset"},
		ChildOptions{.error = ChildStream::Discard,
			.parentDeathSignal = SIGTERM,
			.stopGently = true});
	std::string number;
	if (!server->ReadOutputLine(&number, std::chrono::seconds(15)) || number.empty())
		return nullptr;
	*display = ":" + number;
	return server;
}

std::string Beside(const char* name)
{
	char path[4096];
	ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
	if (length <= 0)
		return name;
	path[length] = '\0';
	std::string folder(path);
	return folder.substr(0, folder.rfind('/') + 1) + name;
}

// Waits for a top-level window to be mapped; 0 at the deadline.
Window WaitForMap(Display* display, int timeoutMs)
{
	auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
	for (;;) {
		while (XPending(display) > 0) {
			XEvent event;
			XNextEvent(display, &event);
			if (event.type == MapNotify && !event.xmap.override_redirect)
				return event.xmap.window;
		}
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
		if (left.count() <= 0)
			return 0;
		pollfd entry = {ConnectionNumber(display), POLLIN, 0};
		poll(&entry, 1, (int)left.count());
	}
}

// Reading a window that went away is not an error here.
int IgnoreError(Display*, XErrorEvent*)
{
	return 0;
}

// A hash of lines of the window's pixels (three rows and three columns across it), or 0 while
// they show a single colour (the background only). Lines rather than the whole window: reading
// a large window over and over would keep the server from the program being measured.
uint64_t ContentHash(Display* display, Window window, int width, int height)
{
	uint64_t hash = 14695981039346656037ull;
	bool uniform = true;
	bool known = false;
	unsigned long first = 0;
	for (int i = 0; i < 6; i++) {
		bool row = i < 3;
		int at = (row ? height : width) * (i % 3 + 1) / 4;
		XImage* image = row ? XGetImage(display, window, 0, at, width, 1, AllPlanes, ZPixmap)
							: XGetImage(display, window, at, 0, 1, height, AllPlanes, ZPixmap);
		if (image == nullptr)
			return 0;
		for (int y = 0; y < image->height; y++) {
			for (int x = 0; x < image->width; x++) {
				unsigned long pixel = XGetPixel(image, x, y);
				if (!known)
					first = pixel;
				known = true;
				uniform = uniform && pixel == first;
				hash = (hash ^ pixel) * 1099511628211ull;
			}
		}
		XDestroyImage(image);
	}
	return uniform ? 0 : (hash | 1);
}

// The moment after `start` at which the window first showed what it shows once settled (the
// same pixels for `settleMs`): its first frame drawn. The window is read over and over, so a
// frame is seen within about the time of one read. Negative when it never settles.
double WaitForDrawn(Display* display, Window window, Clock::time_point start, int settleMs,
	int timeoutMs)
{
	XWindowAttributes attributes;
	if (!XGetWindowAttributes(display, window, &attributes))
		return -1;
	auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
	uint64_t shown = 0;
	Clock::time_point since = start;
	while (Clock::now() < deadline) {
		uint64_t hash = ContentHash(display, window, attributes.width, attributes.height);
		Clock::time_point now = Clock::now();
		if (hash != shown) {
			shown = hash;
			since = now;
		} else if (shown != 0 && now - since >= std::chrono::milliseconds(settleMs)) {
			return std::chrono::duration<double, std::milli>(since - start).count();
		}
		// A short pause, so that the server is not kept busy with reads.
		std::this_thread::sleep_for(std::chrono::microseconds(200));
	}
	return -1;
}

long ResidentKiB(pid_t pid, const char* field)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	while (std::getline(status, line)) {
		if (line.rfind(field, 0) == 0)
			return strtol(line.c_str() + strlen(field), nullptr, 10);
	}
	return -1;
}

// Context switches of every thread of `pid`: each one a wake-up.
long ContextSwitches(pid_t pid)
{
	long total = 0;
	std::error_code error;
	std::string tasks = "/proc/" + std::to_string(pid) + "/task";
	for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
		std::ifstream status(entry.path() / "status");
		std::string line;
		while (std::getline(status, line)) {
			if (line.rfind("voluntary_ctxt_switches:", 0) == 0
				|| line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
				total += strtol(line.c_str() + line.find(':') + 1, nullptr, 10);
		}
	}
	return total;
}

long ReadCount(const std::string& path)
{
	std::ifstream in(path);
	long count = 0;
	in >> count;
	return count;
}

struct Subject {
	std::string name;
	std::string path;
	int scale;
};

struct Result {
	std::vector<double> mappedMs;
	std::vector<double> drawnMs;
	std::vector<double> threads;
	std::vector<double> cpuMs;
	std::vector<double> wakeups;
	std::vector<double> rssKiB;
};

// One start of the program, ended by SIGKILL one idle second after it was drawn, so that its
// CPU time (from the kernel's accounting of the ended process) holds no exit work.
bool Measure(Display* display, const std::string& serverName, const std::string& folder,
	const Subject& subject, Result* result)
{
	std::string counter = folder + "/threads";
	std::filesystem::remove(counter);
	std::filesystem::remove_all(folder + "/run");
	std::filesystem::create_directories(folder + "/run");
	std::filesystem::permissions(folder + "/run", std::filesystem::perms::owner_all);
	std::filesystem::create_directories(folder + "/config");
	auto start = Clock::now();
	// No receiver at all: the search finds nothing to try. Scales of other toolkits are
	// emptied, which the program reads as unset.
	ChildProcess program({subject.path},
		{.environment = {"DISPLAY=" + serverName, "TOVARIS_SCALE=" + std::to_string(subject.scale),
			 "BENCH_THREAD_COUNT=" + counter, "LD_PRELOAD=" + Beside("bench_thread_count.so"),
			 "XDG_CONFIG_HOME=" + folder + "/config", "XDG_RUNTIME_DIR=" + folder + "/run",
			 "TOVARIS_SERIAL_PORTS=", "TOVARIS_STATUS_LOG=", "GDK_SCALE=", "QT_SCALE_FACTOR="},
			.output = ChildStream::Discard,
			.error = ChildStream::Discard});
	pid_t pid = program.Pid();
	Window window = WaitForMap(display, 10000);
	bool mapped = window != 0;
	double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
	double drawn = mapped ? WaitForDrawn(display, window, start, 200, 5000) : -1;
	long threads = ReadCount(counter);
	long switches = ContextSwitches(pid);
	auto idleStart = Clock::now();
	std::this_thread::sleep_for(std::chrono::seconds(1));
	double idleSeconds = std::chrono::duration<double>(Clock::now() - idleStart).count();
	long wakeups = ContextSwitches(pid) - switches;
	long rss = ResidentKiB(pid, "VmRSS:");
	program.Signal(SIGKILL);
	program.WaitForExit();
	const rusage& usage = program.Usage();
	if (!mapped || drawn < 0) {
		fprintf(stderr, "bench_interface_startup: %s did not %s a window\n", subject.name.c_str(),
			mapped ? "draw" : "map");
		return false;
	}
	result->mappedMs.push_back(ms);
	result->drawnMs.push_back(drawn);
	result->threads.push_back((double)threads);
	result->cpuMs.push_back((usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
		+ (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
	result->wakeups.push_back(wakeups / idleSeconds);
	result->rssKiB.push_back((double)rss);
	// Unmap and destroy notifications of the ended program are not map events; drop them.
	while (XPending(display) > 0) {
		XEvent event;
		XNextEvent(display, &event);
	}
	return true;
}

double Median(std::vector<double> values)
{
	std::sort(values.begin(), values.end());
	return values.empty() ? 0 : values[values.size() / 2];
}

// The median of the differences `times[round] - peer[round]`, rounds taken in pairs.
double MedianDifference(const std::vector<double>& times, const std::vector<double>& peer)
{
	std::vector<double> differences;
	for (size_t round = 0; round < times.size() && round < peer.size(); round++)
		differences.push_back(times[round] - peer[round]);
	return Median(differences);
}

} // namespace

int main(int argc, char** argv)
{
	int runs = argc > 1 ? atoi(argv[1]) : 5;
	if (runs <= 0) {
		fprintf(stderr, "usage: bench_interface_startup [RUNS] [PROGRAM...]\n");
		return 2;
	}
	std::string serverName;
	std::unique_ptr<ChildProcess> server = StartXvfb(&serverName);
	if (server == nullptr) {
		fprintf(stderr, "bench_interface_startup: Xvfb did not start (is xvfb installed?)\n");
		return 1;
	}
	Display* display = XOpenDisplay(serverName.c_str());
	if (display == nullptr) {
		fprintf(stderr, "bench_interface_startup: cannot open %s\n", serverName.c_str());
		return 1;
	}
	XSetErrorHandler(IgnoreError);
	XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
	XSync(display, False);

	// Further programs (an older build, say) are measured beside, all taking turns so that a
	// change in the machine's load falls on all of them alike.
	std::vector<Subject> subjects;
	for (int scale : {1, 2}) {
		subjects.push_back(Subject{"xlogo", "/usr/bin/xlogo", scale});
		subjects.push_back(Subject{"tovaris", Beside("tovaris"), scale});
		subjects.push_back(Subject{"tovaris-kit-gallery", Beside("tovaris-kit-gallery"), scale});
		for (int i = 2; i < argc; i++)
			subjects.push_back(Subject{argv[i], argv[i], scale});
	}
	char folderTemplate[] = "/tmp/bench-startup-XXXXXX";
	std::string folder = mkdtemp(folderTemplate) != nullptr ? folderTemplate : "";
	std::vector<Result> results(subjects.size());
	bool ok = !folder.empty();
	for (int run = 0; run < runs && ok; run++) {
		for (size_t i = 0; i < subjects.size() && ok; i++)
			ok = Measure(display, serverName, folder, subjects[i], &results[i]);
	}

	XCloseDisplay(display);
	server.reset();
	if (!folder.empty())
		std::filesystem::remove_all(folder);
	if (!ok)
		return 1;

	// Medians of the runs; each ratio is of medians, as the start-up goals are stated, against
	// xlogo at the same scale.
	printf("%-5s %-26s %9s %7s %9s %7s %7s %8s %7s %9s %8s %13s\n", "scale", "program", "mapped ms",
		"/ xlogo", "drawn ms", "/ xlogo", "threads", "CPU ms", "/ xlogo", "wake-ups/s", "RSS KiB",
		"- same drawn");
	const Result* peer = nullptr;
	for (size_t i = 0; i < subjects.size(); i++) {
		const Subject& subject = subjects[i];
		const Result& result = results[i];
		if (subject.name == "xlogo")
			peer = &result;
		double mapped = Median(result.mappedMs);
		double drawn = Median(result.drawnMs);
		double cpu = Median(result.cpuMs);
		std::string name = subject.name;
		if (name.size() > 26)
			name = "..." + name.substr(name.size() - 23);
		printf("%-5d %-26s %9.1f %7.2f %9.1f %7.2f %7.0f %8.1f %7.2f %9.1f %8.0f", subject.scale,
			name.c_str(), mapped, mapped / Median(peer->mappedMs), drawn,
			drawn / Median(peer->drawnMs), Median(result.threads), cpu, cpu / Median(peer->cpuMs),
			Median(result.wakeups), Median(result.rssKiB));
		// A further program against this build's of the same file name, as the median of their
		// differences in each round: the load of a shared machine changes between rounds more
		// than within one.
		if (i % (subjects.size() / 2) >= 3) {
			std::string file = subject.path.substr(subject.path.rfind('/') + 1);
			size_t base = i - i % (subjects.size() / 2);
			size_t same = file == "tovaris" ? base + 1 : base + 2;
			printf(" %+13.1f", MedianDifference(result.drawnMs, results[same].drawnMs));
		}
		printf("\n");
	}
	return 0;
}
