// bench_interface_startup [RUNS] [GALLERY...]: start-up time to a mapped window and to a mapped window with
// its first frame drawn, and resident memory once shown, of tovaris-kit-gallery beside xlogo (a
// plain Xlib/Xt program), in the same run, under an Xvfb server of its own. Further galleries
// (an older build, a variant) are shown with their difference from this build's in each round.
#include <ChildProcess.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <poll.h>
#include <string>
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

struct Result {
	std::string name;
	std::vector<double> mappedMs;
	std::vector<double> drawnMs;
	long rssKiB = -1;
	long peakKiB = -1;
};

// One start of the program; its memory is read when `last`.
bool Measure(Display* display, const std::string& serverName, const std::string& path, bool last,
	Result* result)
{
	auto start = Clock::now();
	ChildProcess program({path},
		{.environment = {"DISPLAY=" + serverName},
			.output = ChildStream::Discard,
			.error = ChildStream::Discard});
	Window window = WaitForMap(display, 10000);
	bool mapped = window != 0;
	double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
	double drawn = mapped ? WaitForDrawn(display, window, start, 200, 5000) : -1;
	if (mapped && last) {
		// Resident memory once the window is up and drawn.
		std::this_thread::sleep_for(std::chrono::milliseconds(500));
		result->rssKiB = ResidentKiB(program.Pid(), "VmRSS:");
		result->peakKiB = ResidentKiB(program.Pid(), "VmHWM:");
	}
	program.Stop();
	if (!mapped || drawn < 0) {
		fprintf(stderr, "bench_interface_startup: %s did not %s a window\n", result->name.c_str(),
			mapped ? "draw" : "map");
		return false;
	}
	result->mappedMs.push_back(ms);
	result->drawnMs.push_back(drawn);
	// Unmap and destroy notifications of the ended program are not map events; drop them.
	while (XPending(display) > 0) {
		XEvent event;
		XNextEvent(display, &event);
	}
	return true;
}

// The median of the differences `times[round] - peer[round]`, rounds taken in pairs.
double MedianDifference(const std::vector<double>& times, const std::vector<double>& peer)
{
	std::vector<double> differences;
	for (size_t round = 0; round < times.size() && round < peer.size(); round++)
		differences.push_back(times[round] - peer[round]);
	std::sort(differences.begin(), differences.end());
	return differences.empty() ? 0 : differences[differences.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
	int runs = argc > 1 ? atoi(argv[1]) : 5;
	if (runs <= 0) {
		fprintf(stderr, "usage: bench_interface_startup [RUNS] [GALLERY...]\n");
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

	// Further galleries (an older build, say) are measured beside, the programs taking turns
	// so that a change in the machine's load falls on all of them alike.
	std::vector<std::string> paths = {"/usr/bin/xlogo", Beside("tovaris-kit-gallery")};
	for (int i = 2; i < argc; i++)
		paths.push_back(argv[i]);
	std::vector<Result> results(paths.size());
	results[0].name = "xlogo";
	results[1].name = "tovaris-kit-gallery";
	for (size_t i = 2; i < paths.size(); i++)
		results[i].name = paths[i];
	bool ok = true;
	for (int run = 0; run < runs && ok; run++) {
		for (size_t i = 0; i < paths.size() && ok; i++)
			ok = Measure(display, serverName, paths[i], run == runs - 1, &results[i]);
	}

	XCloseDisplay(display);
	server.reset();
	if (!ok)
		return 1;

	printf("%-22s %-8s %10s %10s %10s %10s %12s %12s %12s\n", "program", "moment", "min ms",
		"median ms", "max ms", "/ xlogo", "RSS KiB", "peak KiB", "- gallery ms");
	double peer[2] = {};
	for (Result& result : results) {
		const char* moments[] = {"mapped", "drawn"};
		std::vector<double>* times[] = {&result.mappedMs, &result.drawnMs};
		for (int i = 0; i < 2; i++) {
			std::vector<double> sorted = *times[i];
			std::sort(sorted.begin(), sorted.end());
			double median = sorted[sorted.size() / 2];
			if (&result == &results[0])
				peer[i] = median;
			// The ratio of medians, as the start-up goal is stated.
			printf("%-22s %-8s %10.1f %10.1f %10.1f %10.2f %12ld %12ld", result.name.c_str(),
				moments[i], sorted.front(), median, sorted.back(), median / peer[i], result.rssKiB,
				result.peakKiB);
			// A further gallery against this build's, as the median of their differences in each
			// round: the load of a shared machine changes between rounds more than within one.
			if (&result - &results[0] >= 2)
				printf(" %+12.1f",
					MedianDifference(*times[i], i == 0 ? results[1].mappedMs : results[1].drawnMs));
			printf("\n");
		}
	}
	return 0;
}
