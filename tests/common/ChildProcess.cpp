/*
 * Starts a program or a function in a forked child with its standard streams redirected, then
 * reads from it, waits for it and ends it under deadlines. Both public constructors go through
 * _Start, which prepares what the child needs, forks, and leaves the parent with its pipe ends and
 * a process descriptor. After that the waits for a line, a text, the end of the streams and the
 * exit share _Pump, which appends to each stream's text, so output met during one wait is there
 * for the next. fReaped guards the pid: once _Reap has set it, no signal goes out.
 */
#include "ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace tovaris_test {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait for ever". Less than a whole
// millisecond counts as zero.
std::chrono::milliseconds Left(Clock::time_point deadline)
{
	auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
	return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

std::string NameOf(const std::string& entry)
{
	return entry.substr(0, entry.find('='));
}

// The comparison is on whole names, so adding "PATH=/x" drops the inherited "PATH=/bin" but keeps
// "PATHS=1".
std::vector<std::string> Environment(const std::vector<std::string>& added)
{
	std::vector<std::string> entries;
	for (char** entry = environ; *entry != nullptr; entry++) {
		bool replaced = false;
		for (const std::string& addition : added)
			replaced = replaced || NameOf(*entry) == NameOf(addition);
		if (!replaced)
			entries.push_back(*entry);
	}
	entries.insert(entries.end(), added.begin(), added.end());
	return entries;
}

// The search uses the caller's own PATH, not one given in ChildOptions::environment. With
// "/usr/bin:/bin" the folders start at 0 and 9, and the next start, 14, is past the size of 13 and
// ends the loop. A name found nowhere comes back unchanged, and execve does not search PATH for
// it.
std::string FindProgram(const std::string& name)
{
	if (name.find('/') != std::string::npos)
		return name;
	const char* path = getenv("PATH");
	std::string folders = path != nullptr ? path : "/usr/bin:/bin";
	for (size_t start = 0; start <= folders.size();) {
		size_t end = folders.find(':', start);
		if (end == std::string::npos)
			end = folders.size();
		std::string candidate = folders.substr(start, end - start) + "/" + name;
		if (access(candidate.c_str(), X_OK) == 0)
			return candidate;
		start = end + 1;
	}
	return name;
}

// The pointers lead into `strings`, which must therefore outlive them and stay unchanged until
// execve. The null at the end is how execve finds the length.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
	std::vector<char*> pointers;
	for (std::string& text : strings)
		pointers.push_back(text.data());
	pointers.push_back(nullptr);
	return pointers;
}

// A pipe for one standard stream, or /dev/null, or nothing for an inherited one: the child's end
// in `child`, ours (when captured) in `ours`.
bool OpenStream(ChildStream mode, bool forReading, int* child, int* ours)
{
	if (mode == ChildStream::Inherit)
		return true;
	if (mode == ChildStream::Discard) {
		*child = open("/dev/null", (forReading ? O_WRONLY : O_RDONLY) | O_CLOEXEC);
		return *child >= 0;
	}
	// Both ends are close-on-exec, so a program started later does not hold a pipe of this child
	// open and delay its end of file.
	int ends[2];
	if (pipe2(ends, O_CLOEXEC) != 0)
		return false;
	*child = forReading ? ends[1] : ends[0];
	*ours = forReading ? ends[0] : ends[1];
	return true;
}

// Standard error: into the file named, else as the other streams.
bool OpenError(const ChildOptions& options, int* child, int* ours)
{
	// With a file, `ours` stays -1: nothing is captured, and reads of standard error fail at once.
	if (options.errorFile.empty())
		return OpenStream(options.error, true, child, ours);
	*child = open(options.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
	return *child >= 0;
}

bool IsFlagSeparator(char c)
{
	return c == ' ' || c == ',' || c == ':' || c == '\t' || c == '\n' || c == '\r';
}

// Points every "suppressions=PATH" of the sanitizers' options in `entries` at a copy of PATH in
// `folder`: the other account may not reach the original, and a sanitizer that cannot read its
// suppressions ends the program. False when a copy cannot be made.
bool CarrySuppressions(std::vector<std::string>* entries, const std::string& folder)
{
	static const char* const kOptions[] = {"ASAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS",
		"UBSAN_OPTIONS", "MSAN_OPTIONS"};
	static const std::string kFlag = "suppressions=";
	int copies = 0;
	for (std::string& entry : *entries) {
		std::string name = NameOf(entry);
		if (std::find(std::begin(kOptions), std::end(kOptions), name) == std::end(kOptions))
			continue;
		// In "ASAN_OPTIONS=detect_leaks=1:suppressions=/a/x.supp" the search starts at 13, finds
		// the flag at 28 and the path at 41, and puts "<folder>/0-x.supp" in its place.
		for (size_t at = name.size() + 1; (at = entry.find(kFlag, at)) != std::string::npos;) {
			// A match inside a longer flag, such as "print_suppressions=1", has no separator
			// before it and is passed over. The first position after the name's "=" needs none.
			if (!IsFlagSeparator(entry[at - 1]) && at != name.size() + 1) {
				at += kFlag.size();
				continue;
			}
			size_t start = at + kFlag.size();
			size_t end = start;
			while (end < entry.size() && !IsFlagSeparator(entry[end]))
				end++;
			std::string original = entry.substr(start, end - start);
			// The running number keeps apart files of the same name from different folders.
			std::string copy = folder + "/" + std::to_string(copies++) + "-"
				+ std::filesystem::path(original).filename().string();
			std::error_code error;
			std::filesystem::copy_file(original, copy, error);
			if (error || chmod(copy.c_str(), 0644) != 0)
				return false;
			entry.replace(start, end - start, copy);
			// Going on behind the inserted path keeps the search from matching text within it.
			at = start + copy.size();
		}
	}
	return true;
}

void CloseDescriptor(int* descriptor)
{
	if (*descriptor >= 0)
		close(*descriptor);
	*descriptor = -1;
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ChildOptions& options)
{
	// An empty `argv` starts nothing: Started() is false and WaitForExit returns kStillRunning at
	// once.
	if (!argv.empty())
		_Start(FindProgram(argv[0]), argv, nullptr, options);
}

ChildProcess::ChildProcess(const std::function<int()>& function, const ChildOptions& options)
{
	_Start("", {}, &function, options);
}

std::unique_ptr<ChildProcess> ChildProcess::Adopt(pid_t pid, const ChildOptions& options)
{
	std::unique_ptr<ChildProcess> child(new ChildProcess());
	child->fPid = pid;
	// Gives -1 where the call is not supported; WaitForExit then looks for the end in short steps.
	child->fEnd = (int)syscall(SYS_pidfd_open, pid, 0);
	child->fStopGently = options.stopGently;
	return child;
}

void ChildProcess::_Start(const std::string& program, const std::vector<std::string>& arguments,
	const std::function<int()>* function, const ChildOptions& options)
{
	fStopGently = options.stopGently;
	std::string path = program;
	std::string folder = options.workingFolder;
	// Only a program needs the copy; a function is already in the memory of the forked child.
	if (function == nullptr && options.userId >= 0) {
		char pattern[] = "/tmp/tovaris-run-XXXXXX";
		// mkdtemp makes the folder with mode 0700, which the other account could not enter.
		if (mkdtemp(pattern) == nullptr || chmod(pattern, 0755) != 0)
			return;
		// Set before the copying, so that the destructor removes the folder even when a later step
		// fails.
		fCopyFolder = pattern;
		path = fCopyFolder + "/" + std::filesystem::path(program).filename().string();
		std::error_code error;
		std::filesystem::copy_file(program, path, error);
		if (error || chmod(path.c_str(), 0755) != 0)
			return;
		if (folder.empty())
			folder = fCopyFolder;
	}

	// Everything the child needs is made before fork: it only redirects, changes its account
	// and limits, and executes.
	std::vector<std::string> argumentCopies = arguments;
	std::vector<char*> argv = Pointers(argumentCopies);
	std::vector<std::string> entries = Environment(options.environment);
	if (!fCopyFolder.empty() && !CarrySuppressions(&entries, fCopyFolder))
		return;
	std::vector<char*> envp = Pointers(entries);

	int childEnds[3] = {-1, -1, -1};
	int input = -1;
	int output = -1;
	int error = -1;
	// Without anything to feed, its input is /dev/null, as a program started from a script has.
	bool feeds = options.keepInputOpen || !options.input.empty();
	// The chain stops at the first stream that fails. Then nothing is forked, fPid stays -1, and
	// the ends opened so far are closed below or by the destructor.
	bool opened = OpenStream(feeds ? ChildStream::Capture : ChildStream::Discard, false,
					  &childEnds[0], &input)
		&& OpenStream(options.output, true, &childEnds[1], &output)
		&& OpenError(options, &childEnds[2], &error);
	if (opened) {
		fPid = fork();
		if (fPid == 0) {
			if (options.parentDeathSignal != 0)
				prctl(PR_SET_PDEATHSIG, options.parentDeathSignal);
			if (options.ownProcessGroup)
				setpgid(0, 0);
			// dup2's copies do not carry the close-on-exec flag, so they survive execve while the
			// originals go. A stream left at -1 stays the inherited one.
			for (int stream = 0; stream < 3; stream++) {
				if (childEnds[stream] >= 0)
					dup2(childEnds[stream], stream);
			}
			if (options.userId >= 0) {
				// The order matters: after setuid the process no longer has the right to change
				// its groups.
				if (setgroups(0, nullptr) != 0 || setgid(options.userId) != 0
					|| setuid(options.userId) != 0)
					_exit(126);
			}
			// Done under the new account, which must itself be able to enter the folder.
			if (!folder.empty() && chdir(folder.c_str()) != 0)
				_exit(126);
			if (options.fileSizeLimit != 0) {
				// An ignored signal stays ignored across execve, so this holds for the program
				// too.
				signal(SIGXFSZ, SIG_IGN);
				struct rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
				setrlimit(RLIMIT_FSIZE, &limit);
			}
			// _exit skips exit handlers and does not flush stdio buffers copied from the parent,
			// which would write their contents twice. The function has to flush what it printed
			// itself.
			if (function != nullptr)
				_exit((*function)());
			// A program gets only its standard streams, as from a fresh session, whatever
			// the test runner left open without close-on-exec.
			if (close_range(3, ~0U, 0) != 0) {
				for (int descriptor = 3; descriptor < 1024; descriptor++)
					close(descriptor);
			}
			execve(path.c_str(), argv.data(), envp.data());
			// Reached only when execve failed. The caller sees status 127, or 126 for a failed
			// set-up step above, just as if the program had returned it.
			_exit(127);
		}
	}
	// The parent must give up the child's ends: while it held a write end itself, reading that
	// pipe would never come to an end.
	for (int& end : childEnds)
		CloseDescriptor(&end);
	fInput = input;
	fOutput.descriptor = output;
	fError.descriptor = error;
	if (fPid > 0)
		fEnd = (int)syscall(SYS_pidfd_open, fPid, 0);
	if (fPid < 0) {
		CloseDescriptor(&fInput);
		return;
	}
	if (!options.input.empty())
		WriteInput(options.input);
	// Closing is what lets a child that reads to the end of its input finish.
	if (!options.keepInputOpen)
		CloseInput();
}

ChildProcess::~ChildProcess()
{
	if (fPid > 0 && !fReaped && fStopGently)
		Stop();
	// Also taken when Stop ran but could not see the end in time. Reaping leaves no zombie behind.
	if (fPid > 0 && !fReaped) {
		kill(fPid, SIGKILL);
		_Reap(true);
	}
	CloseDescriptor(&fInput);
	CloseDescriptor(&fOutput.descriptor);
	CloseDescriptor(&fError.descriptor);
	CloseDescriptor(&fEnd);
	if (!fCopyFolder.empty()) {
		std::error_code ignored;
		std::filesystem::remove_all(fCopyFolder, ignored);
	}
}

bool ChildProcess::WriteInput(const std::string& text)
{
	// A write may take only part of the text, so the rest is offered again from `written`.
	for (size_t written = 0; written < text.size();) {
		if (fInput < 0)
			return false;
		ssize_t length = write(fInput, text.data() + written, text.size() - written);
		if (length < 0 && errno == EINTR)
			continue;
		if (length <= 0)
			return false;
		written += length;
	}
	return true;
}

void ChildProcess::CloseInput()
{
	CloseDescriptor(&fInput);
}

bool ChildProcess::_Pump(std::chrono::milliseconds timeout, bool untilEnd)
{
	pollfd entries[3];
	Pipe* pipes[3];
	nfds_t count = 0;
	for (Pipe* pipe : {&fOutput, &fError}) {
		if (pipe->descriptor >= 0) {
			entries[count] = {pipe->descriptor, POLLIN, 0};
			pipes[count++] = pipe;
		}
	}
	if (untilEnd && fEnd >= 0) {
		entries[count] = {fEnd, POLLIN, 0};
		// The null marks the process descriptor: it only wakes poll and is not read.
		pipes[count++] = nullptr;
	}
	if (count == 0)
		return false;
	int ready = poll(entries, count, (int)timeout.count());
	// When poll times out or is interrupted nothing is read, yet the result is still true; callers
	// check their own deadline and call again.
	for (nfds_t i = 0; ready > 0 && i < count; i++) {
		// A hang-up counts as ready too: the read then returns 0 and the stream is closed, which
		// drops it from later polls.
		if (entries[i].revents == 0 || pipes[i] == nullptr)
			continue;
		char buffer[4096];
		ssize_t length = read(entries[i].fd, buffer, sizeof(buffer));
		if (length > 0)
			pipes[i]->text.append(buffer, length);
		else if (length == 0 || errno != EINTR)
			CloseDescriptor(&pipes[i]->descriptor);
	}
	return true;
}

bool ChildProcess::_HasInput(const Pipe& pipe)
{
	pollfd entry{pipe.descriptor, POLLIN, 0};
	return poll(&entry, 1, 0) > 0;
}

bool ChildProcess::_ReadLine(Pipe& pipe, std::string* line, std::chrono::milliseconds timeout)
{
	line->clear();
	auto deadline = Clock::now() + timeout;
	for (;;) {
		// lineStart moves only here, so lines seen by _WaitFor can still be read afterwards. A
		// last piece without a newline is not returned as a line but stays in the text.
		size_t end = pipe.text.find('\n', pipe.lineStart);
		if (end != std::string::npos) {
			*line = pipe.text.substr(pipe.lineStart, end - pipe.lineStart);
			pipe.lineStart = end + 1;
			return true;
		}
		if (pipe.descriptor < 0)
			return false;
		// Once the time is up, what the pipe holds already is still read.
		bool late = Left(deadline).count() == 0;
		if (late && !_HasInput(pipe))
			return false;
		_Pump(Left(deadline));
	}
}

bool ChildProcess::ReadOutputLine(std::string* line, std::chrono::milliseconds timeout)
{
	return _ReadLine(fOutput, line, timeout);
}

bool ChildProcess::ReadErrorLine(std::string* line, std::chrono::milliseconds timeout)
{
	return _ReadLine(fError, line, timeout);
}

bool ChildProcess::_WaitFor(const Pipe& pipe, const std::string& text,
	std::chrono::milliseconds timeout)
{
	auto deadline = Clock::now() + timeout;
	// The search covers the whole text from its start, so a match from before the call counts.
	// With a zero timeout only what was already read is looked at.
	while (pipe.text.find(text) == std::string::npos) {
		if (pipe.descriptor < 0 || Left(deadline).count() == 0)
			return false;
		_Pump(Left(deadline));
	}
	return true;
}

bool ChildProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout)
{
	return _WaitFor(fOutput, text, timeout);
}

bool ChildProcess::WaitForError(const std::string& text, std::chrono::milliseconds timeout)
{
	return _WaitFor(fError, text, timeout);
}

bool ChildProcess::WaitForStreamsToEnd(std::chrono::milliseconds timeout)
{
	auto deadline = Clock::now() + timeout;
	while (fOutput.descriptor >= 0 || fError.descriptor >= 0) {
		if (Left(deadline).count() == 0)
			return false;
		_Pump(Left(deadline));
	}
	return true;
}

std::vector<std::string> ChildProcess::ErrorLines() const
{
	std::vector<std::string> lines;
	// From "a\nb" only "a" is returned; "b" waits for its newline.
	for (size_t start = 0;;) {
		size_t end = fError.text.find('\n', start);
		if (end == std::string::npos)
			return lines;
		lines.push_back(fError.text.substr(start, end - start));
		start = end + 1;
	}
}

void ChildProcess::Signal(int signal)
{
	// After reaping, the system may give the pid to another process, which must not be hit.
	if (fPid > 0 && !fReaped)
		kill(fPid, signal);
}

bool ChildProcess::_Reap(bool block)
{
	// True means there is nothing left to wait for. Exit status 3 gives 3 and an end by SIGKILL
	// gives -9, so the two kinds cannot be confused.
	int status = 0;
	pid_t done = wait4(fPid, &status, block ? 0 : WNOHANG, &fUsage);
	if (done < 0 && errno == EINTR)
		return false;
	if (done == 0)
		return false;
	fReaped = true;
	if (done == fPid)
		fStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
	else if (errno == ECHILD)
		fStatus = kReapedElsewhere;
	return true;
}

int ChildProcess::WaitForExit(std::chrono::milliseconds timeout)
{
	if (fPid <= 0)
		return kStillRunning;
	auto deadline = Clock::now() + timeout;
	// Reading on while it runs keeps it from blocking on a full pipe.
	while (!fReaped && !_Reap(false)) {
		if (Left(deadline).count() == 0)
			return kStillRunning;
		// With a process descriptor poll wakes at the end itself; without one it sleeps at most 5
		// ms between checks. When there is nothing to poll at all, the 1 ms sleep keeps the loop
		// from spinning.
		if (!_Pump(fEnd >= 0 ? Left(deadline)
							 : std::min(Left(deadline), std::chrono::milliseconds(5)),
				true))
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	// What it wrote last; a descendant that keeps the pipe open does not hold the test up.
	auto drained = Clock::now() + std::chrono::milliseconds(500);
	// Ends early once both streams are closed, as _Pump then returns false. Otherwise this can add
	// up to 500 ms to the caller's timeout.
	while (Left(drained).count() > 0 && _Pump(Left(drained))) {
	}
	return fStatus;
}

int ChildProcess::Stop(std::chrono::milliseconds grace)
{
	if (fPid <= 0)
		return kStillRunning;
	if (fReaped)
		return fStatus;
	Signal(SIGTERM);
	int status = WaitForExit(grace);
	if (status == kStillRunning) {
		Signal(SIGKILL);
		status = WaitForExit();
	}
	return status;
}

ChildRun RunToEnd(const std::vector<std::string>& argv, const ChildOptions& options,
	std::chrono::milliseconds timeout)
{
	ChildProcess child(argv, options);
	ChildRun run;
	// On a timeout the status is kStillRunning and the output is what came until then; the child
	// is ended by its destructor on return.
	run.status = child.WaitForExit(timeout);
	run.out = child.Output();
	run.err = child.Error();
	return run;
}

} // namespace tovaris_test
