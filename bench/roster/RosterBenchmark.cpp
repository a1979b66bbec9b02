// bench_roster: messages between programs through the roster, against the scripting target in
// a process of its own, with a plain Unix-socket echo of the same size in the same run as the
// floor.
//   round trip: a scripting message from SendMessage to the target's handler and its reply back
//   one-way: messages a second from one sender
//   launch: from the target's socket appearing to Launch returning
//
//   bench_roster [--round-trips N] [--one-way N] [--launches N]
#include <ChildProcess.h>

#include <Messenger.h>
#include <Roster.h>
#include <RosterFolder.h>
#include <RosterFrames.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// The target started in main and the ones started by Launch both register under this signature, so
// only one of them may run at a time.
const char* kSignature = "application/x-vnd.Tovaris-BenchTarget";
std::string sBinaryFolder;

[[noreturn]] void Fail(const std::string& what)
{
	fprintf(stderr, "bench_roster: %s\n", what.c_str());
	exit(1);
}

using tovaris_test::ChildOptions;
using tovaris_test::ChildProcess;
using tovaris_test::ChildStream;

// Output and errors are the bench's own.
const ChildOptions kOwnStreams = {.output = ChildStream::Inherit, .error = ChildStream::Inherit};

// Polls the roster every millisecond for up to five seconds until the target's state equals
// `running`. The same call thus waits for a start or for an end, and false means the deadline
// passed.
bool WaitUntilRunning(bool running)
{
	for (bigtime_t until = system_time() + 5000000; system_time() < until; snooze(1000)) {
		if (be_roster->IsRunning(kSignature) == running)
			return true;
	}
	return false;
}

struct Figures {
	double median, p99, max;
};

// Takes a copy because it sorts, and needs at least one sample. An index is the fraction times the
// count, cut to a whole number: 20 samples give index 10 for the median and 19 (from 19.8) for
// p99, so with few samples p99 is simply the maximum.
Figures Summarise(std::vector<bigtime_t> samples)
{
	std::sort(samples.begin(), samples.end());
	auto at = [&](double fraction) {
		return (double)samples[std::min(samples.size() - 1, (size_t)(fraction * samples.size()))];
	};
	return {at(0.5), at(0.99), (double)samples.back()};
}

BMessage ScriptingMessage()
{
	BMessage message('BSET');
	message.AddInt32("data", 5);
	message.AddInt8("step", 44);
	message.AddSpecifier("Volume");
	// Specifiers are resolved from the last one added, so this addresses Volume of window 0. The
	// cast selects the overload taking an index, as a plain 0 could also pass for a null name.
	message.AddSpecifier("Window", (int32)0);
	return message;
}

std::vector<bigtime_t> RoundTrips(const BMessenger& messenger, int count)
{
	BMessage message = ScriptingMessage();
	BMessage reply;
	std::vector<bigtime_t> samples;
	// Negative rounds are a warm-up that is sent but not sampled: a count of 10000 starts at -500.
	// A count below 20 has no warm-up.
	for (int i = -count / 20; i < count; i++) {
		bigtime_t start = system_time();
		// Delivery alone is not enough: a reply with another code, such as a refusal, would time a
		// different path through the target.
		if (messenger.SendMessage(&message, &reply) != B_OK || reply.what != B_REPLY)
			Fail("a round trip failed");
		if (i >= 0)
			samples.push_back(system_time() - start);
	}
	return samples;
}

double OneWayRate(const BMessenger& messenger, int count)
{
	BMessage message = ScriptingMessage();
	BMessage reply, last('LAST');
	bigtime_t start = system_time();
	for (int i = 0; i < count; i++) {
		// With no time limit a sender that gets ahead of the target waits instead of failing, so
		// the rate includes any such waiting.
		if (messenger.SendMessage(&message, nullptr, B_INFINITE_TIMEOUT) != B_OK)
			Fail("a one-way send failed");
	}
	// Answered after everything before it was handled.
	if (messenger.SendMessage(&last, &reply) != B_OK)
		Fail("the closing round trip failed");
	// Microseconds to a rate: 100000 messages in 2000000 µs give 50000 a second. The closing round
	// trip is inside the time but not in the count.
	return count * 1e6 / (double)(system_time() - start);
}

// The floor: the same bytes through a Unix socket to a process that echoes them.
std::vector<bigtime_t> EchoRoundTrips(size_t size, int count)
{
	int pair[2];
	if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
		Fail("socketpair failed");
	ChildProcess child(
		[&] {
			// If the child kept its copy of the parent's end, its read would never see the end of
			// the stream and the echo would not exit.
			close(pair[0]);
			std::vector<char> buffer(size);
			for (;;) {
				size_t got = 0;
				// A stream socket may deliver a message in pieces, so the echo answers only once
				// all `size` bytes are in.
				while (got < size) {
					ssize_t n = read(pair[1], buffer.data() + got, size - got);
					if (n <= 0)
						return 0;
					got += n;
				}
				if (write(pair[1], buffer.data(), size) != (ssize_t)size)
					return 1;
			}
		},
		kOwnStreams);
	if (!child.Started())
		Fail("cannot start the echo");
	// Leaves the child as the only holder of this end, so that its death ends the parent's read
	// instead of blocking it forever.
	close(pair[1]);
	std::vector<char> buffer(size, 'x');
	std::vector<bigtime_t> samples;
	for (int i = -count / 20; i < count; i++) {
		bigtime_t start = system_time();
		if (write(pair[0], buffer.data(), size) != (ssize_t)size)
			Fail("echo write failed");
		size_t got = 0;
		while (got < size) {
			ssize_t n = read(pair[0], buffer.data() + got, size - got);
			if (n <= 0)
				Fail("echo read failed");
			got += n;
		}
		if (i >= 0)
			samples.push_back(system_time() - start);
	}
	// Has to come before the wait: the echo leaves its loop only when its read finds this end
	// closed.
	close(pair[0]);
	child.WaitForExit();
	return samples;
}

// From the socket's appearing in the folder to Launch returning, for a program that registers
// as soon as it starts.
std::vector<bigtime_t> LaunchDelays(const std::string& folder, const std::string& data, int count)
{
	std::string applications = data + "/applications";
	mkdir(applications.c_str(), 0700);
	// The temporary stream is closed at the end of the statement, so the entry is complete on disk
	// before the first Launch looks for it. `data` must be the folder main set as XDG_DATA_HOME.
	std::ofstream(applications + "/bench-target.desktop")
		<< "[Desktop Entry]\nType=Application\nName=bench\nExec=" << sBinaryFolder
		<< "/tovaris-script-target " << kSignature << " --log /dev/null\nMimeType=" << kSignature
		<< ";\n";
	std::string socket;
	BPrivate::roster_socket_path(kSignature, &socket);
	// inotify reports names without their folder, so only the last part of the path can be
	// compared.
	std::string leaf = socket.substr(socket.rfind('/') + 1);

	std::vector<bigtime_t> samples;
	for (int i = 0; i < count; i++) {
		int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
		// The watch is in place before Launch, so the socket cannot appear unnoticed.
		inotify_add_watch(watch, folder.c_str(), IN_CREATE);
		std::atomic<bigtime_t> created{0};
		std::atomic<bool> stop{false};
		std::thread watcher([&] {
			char buffer[4096];
			while (!stop && created == 0) {
				pollfd descriptor{watch, POLLIN, 0};
				// The 10 ms limit lets the thread notice `stop` even when no event arrives.
				if (poll(&descriptor, 1, 10) <= 0)
					continue;
				// Taken before the read and the parsing, so their cost does not shift the moment
				// of creation.
				bigtime_t now = system_time();
				ssize_t n = read(watch, buffer, sizeof(buffer));
				for (ssize_t at = 0; at < n;) {
					inotify_event* event = (inotify_event*)(buffer + at);
					if (event->len > 0 && leaf == event->name)
						created = now;
					// Records vary in length: `len` counts the name with its padding, and one read
					// may return several.
					at += sizeof(inotify_event) + event->len;
				}
			}
		});
		team_id team = -1;
		status_t status = be_roster->Launch(kSignature, nullptr, &team);
		// Taken before the join, which may last as long as the watcher's poll.
		bigtime_t returned = system_time();
		stop = true;
		watcher.join();
		close(watch);
		if (status != B_OK || created == 0)
			Fail("a launch failed");
		samples.push_back(returned - created);
		ChildProcess::Adopt(team)->Stop();
		// The next Launch must start a new process, so the roster has to have dropped this one
		// first.
		if (!WaitUntilRunning(false))
			Fail("the launched target did not stop");
	}
	return samples;
}

void Report(const char* what, const Figures& figures)
{
	printf("%-34s median %7.1f us   p99 %7.1f us   max %8.1f us\n", what, figures.median,
		figures.p99, figures.max);
}

} // namespace

int main(int argc, char** argv)
{
	int roundTrips = 10000, oneWay = 100000, launches = 20;
	// Arguments are read in pairs; an unknown option is skipped with its value, and a last one
	// without a value is ignored.
	for (int i = 1; i + 1 < argc; i += 2) {
		if (strcmp(argv[i], "--round-trips") == 0)
			roundTrips = atoi(argv[i + 1]);
		else if (strcmp(argv[i], "--one-way") == 0)
			oneWay = atoi(argv[i + 1]);
		else if (strcmp(argv[i], "--launches") == 0)
			launches = atoi(argv[i + 1]);
	}
	char self[4096];
	ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
	if (length <= 0)
		Fail("cannot find the executable");
	// readlink does not end the string; the size passed to it left room for this.
	self[length] = '\0';
	sBinaryFolder = std::string(self).substr(0, std::string(self).rfind('/'));

	// Everything in a private folder of this run.
	char pattern[] = "/tmp/bench-roster-XXXXXX";
	std::string root = mkdtemp(pattern);
	std::string run = root + "/run", data = root + "/data";
	mkdir(run.c_str(), 0700);
	mkdir(data.c_str(), 0700);
	// Set before the roster is first used and before the target starts, since the child inherits
	// them and both sides must find the same folder. The "none" folder is never created, so
	// installed applications and settings play no part.
	setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
	setenv("XDG_DATA_HOME", data.c_str(), 1);
	setenv("XDG_DATA_DIRS", (root + "/none").c_str(), 1);
	setenv("XDG_CONFIG_HOME", (root + "/none").c_str(), 1);
	setenv("XDG_CONFIG_DIRS", (root + "/none").c_str(), 1);

	ChildProcess target(
		{sBinaryFolder + "/tovaris-script-target", kSignature, "--log", "/dev/null"}, kOwnStreams);
	if (!target.Started())
		Fail("cannot start the target");
	if (!WaitUntilRunning(true))
		Fail("the target did not register");
	BMessenger messenger(kSignature);

	std::vector<char> frame;
	// Built only for its size, which the echo then uses to carry the same number of bytes.
	BPrivate::append_frame(&frame, ScriptingMessage(), BPrivate::kFrameWantsReply, 1);
	printf("round trips: %d, frame of the scripting message: %zu bytes\n", roundTrips,
		frame.size());
	Report("scripting message round trip", Summarise(RoundTrips(messenger, roundTrips)));
	Report("floor: Unix-socket echo", Summarise(EchoRoundTrips(frame.size(), roundTrips)));
	printf("%-34s %9.0f messages/s (%d messages)\n", "one-way from one sender",
		OneWayRate(messenger, oneWay), oneWay);
	// Launch needs the signature free, so this target ends before the launches are measured.
	target.Stop();
	if (!WaitUntilRunning(false))
		Fail("the target did not stop");

	std::string folder;
	BPrivate::roster_folder(&folder);
	Report("launch return after registration", Summarise(LaunchDelays(folder, data, launches)));
	std::error_code error;
	std::filesystem::remove_all(root, error);
	return error ? 1 : 0;
}
