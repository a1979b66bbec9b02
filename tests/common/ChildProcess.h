// A process that a test or a benchmark starts: a program, or a function run in a forked copy of
// the caller. Its standard streams are pipes the caller writes and reads with deadlines; a program
// inherits no other descriptor. It is stopped on destruction if it still runs. Stands on nothing
// of GoogleTest, so that benchmarks use it too.
#pragma once

#include <chrono>
#include <climits>
#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/types.h>
#include <vector>

namespace tovaris_test {

enum class ChildStream {
	Capture, // a pipe the test reads
	Inherit, // the test's own
	Discard, // /dev/null
};

struct ChildOptions {
	// NAME=value entries added to the test's environment, replacing those of the same name.
	std::vector<std::string> environment = {};
	// Where it starts; empty keeps the test's (or, as another user, the folder of the copy).
	std::string workingFolder = "";
	// With a user id >= 0 (only as root) it runs as that user and group, without supplementary
	// groups. A program then runs from a copy in a fresh folder under /tmp: the build folder may
	// lie inside one that account cannot enter (/root, a home folder of mode 0700). The
	// sanitizers' suppression files named in their options are copied beside it and the
	// options pointed at the copies, for the same reason.
	int userId = -1;
	// Written to its standard input before anything is read (so keep it within a pipe's
	// capacity), which is closed after it unless `keepInputOpen`; /dev/null without either.
	std::string input = "";
	bool keepInputOpen = false;
	ChildStream output = ChildStream::Capture;
	ChildStream error = ChildStream::Capture;
	// When not empty, standard error goes to this file (created or emptied, mode 0600) instead.
	std::string errorFile = "";
	// When not 0, a limit on the size of the files it writes; SIGXFSZ is ignored, so a write
	// beyond it fails with EFBIG instead of killing it.
	rlim_t fileSizeLimit = 0;
	// Sent to it when the thread that started it ends, so a crashed test leaves nothing running.
	int parentDeathSignal = SIGKILL;
	// In a process group of its own, out of reach of signals sent to the test's group.
	bool ownProcessGroup = false;
	// How destruction ends it while it runs: SIGKILL at once, or, when `stopGently`, as Stop()
	// does, so that a program can take down what it set up (its socket, say).
	bool stopGently = false;
};

class ChildProcess {
public:
	// WaitForExit's result when it did not end in time.
	static constexpr int kStillRunning = INT_MIN;
	// An adopted process that ended and was waited for by its launcher (the roster reaps what it
	// launches): how it ended is not known here.
	static constexpr int kReapedElsewhere = INT_MIN + 1;
	static constexpr std::chrono::milliseconds kDefaultTimeout = std::chrono::seconds(10);
	static constexpr std::chrono::milliseconds kStopGrace = std::chrono::seconds(5);

	// Runs `argv`: argv[0] is a path, or a name looked up in PATH.
	explicit ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options = {});
	// Runs `function` in a forked copy of the test; what it returns is the exit status.
	explicit ChildProcess(const std::function<int()>& function, const ChildOptions& options = {});
	// Takes charge of a child this process started some other way (a launch through the
	// roster): waited for, signalled and stopped as one started here, gently unless `options`
	// say otherwise; nothing of it is captured.
	static std::unique_ptr<ChildProcess> Adopt(pid_t pid,
		const ChildOptions& options = {.stopGently = true});
	~ChildProcess();
	ChildProcess(const ChildProcess&) = delete;
	ChildProcess& operator=(const ChildProcess&) = delete;

	bool Started() const { return fPid > 0; }
	pid_t Pid() const { return fPid; }

	// Writes to its standard input; false when it is closed or the write failed.
	bool WriteInput(const std::string& text);
	void CloseInput();

	// The next line of standard output (or error), without its newline; false when none came
	// within `timeout` or the stream ended. A zero `timeout` takes what is there already.
	bool ReadOutputLine(std::string* line, std::chrono::milliseconds timeout = kDefaultTimeout);
	bool ReadErrorLine(std::string* line, std::chrono::milliseconds timeout = kDefaultTimeout);
	// Reads until what came on the stream, read lines included, contains `text`.
	bool WaitForOutput(const std::string& text,
		std::chrono::milliseconds timeout = kDefaultTimeout);
	bool WaitForError(const std::string& text, std::chrono::milliseconds timeout = kDefaultTimeout);

	// Reads until both captured streams have ended: it, and whatever it started, have closed
	// them. False when they have not within `timeout`.
	bool WaitForStreamsToEnd(std::chrono::milliseconds timeout = kDefaultTimeout);

	// Standard output's pipe, for a caller that waits on it beside descriptors of its own and
	// then reads with ReadOutputLine; -1 once it has ended or when it is not captured.
	int OutputDescriptor() const { return fOutput.descriptor; }

	// Everything read from the stream so far.
	const std::string& Output() const { return fOutput.text; }
	const std::string& Error() const { return fError.text; }
	// The whole lines of standard error read so far.
	std::vector<std::string> ErrorLines() const;

	void Signal(int signal);
	// Waits for it to end, reading its output meanwhile: the exit status, -N when signal N ended
	// it, kStillRunning when it did not end within `timeout`.
	int WaitForExit(std::chrono::milliseconds timeout = kDefaultTimeout);
	// What it used (rusage's ru_maxrss, ru_utime...), once it has ended and been waited for;
	// zeros before.
	const struct rusage& Usage() const { return fUsage; }
	// SIGTERM, and SIGKILL when it has not ended within `grace`: the status as WaitForExit gives
	// it (kStillRunning for a process that was never started).
	int Stop(std::chrono::milliseconds grace = kStopGrace);

private:
	ChildProcess() = default;

	struct Pipe {
		int descriptor = -1;
		std::string text;
		size_t lineStart = 0;
	};

	void _Start(const std::string& path, const std::vector<std::string>& argv,
		const std::function<int()>* function, const ChildOptions& options);
	// Reads what is ready on the captured streams, waiting up to `timeout` (and, with
	// `untilEnd`, no longer than its end); false when there is nothing to wait on.
	bool _Pump(std::chrono::milliseconds timeout, bool untilEnd = false);
	static bool _HasInput(const Pipe& pipe);
	bool _ReadLine(Pipe& pipe, std::string* line, std::chrono::milliseconds timeout);
	bool _WaitFor(const Pipe& pipe, const std::string& text, std::chrono::milliseconds timeout);
	bool _Reap(bool block);

	pid_t fPid = -1;
	int fInput = -1;
	Pipe fOutput;
	Pipe fError;
	// Readable once it has ended, so that a wait for its end sleeps in poll; -1 where the kernel
	// has no process descriptors.
	int fEnd = -1;
	bool fReaped = false;
	struct rusage fUsage = {};
	int fStatus = kStillRunning;
	bool fStopGently = false;
	std::string fCopyFolder;
};

// What a program that ran to its end left: its status (as WaitForExit) and its output.
struct ChildRun {
	int status = ChildProcess::kStillRunning;
	std::string out;
	std::string err;
};

// Runs `argv` with `options` to its end, or kills it after `timeout`.
ChildRun RunToEnd(const std::vector<std::string>& argv, const ChildOptions& options = {},
	std::chrono::milliseconds timeout = std::chrono::seconds(60));

} // namespace tovaris_test
