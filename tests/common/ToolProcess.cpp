#include "ToolProcess.h"

#include "TestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tovaris_test {

ToolProcess::ToolProcess(const std::string& name, const std::vector<std::string>& arguments,
	const std::vector<std::string>& environment, int userId)
{
	std::string path = BinaryPath(name);
	std::vector<std::string> argumentCopies = arguments;
	std::vector<char*> argv;
	argv.push_back(path.data());
	for (std::string& argument : argumentCopies)
		argv.push_back(argument.data());
	argv.push_back(nullptr);

	// Everything the child needs is made before fork: it only redirects and executes.
	std::vector<std::string> entries;
	for (char** entry = environ; *entry != nullptr; entry++) {
		std::string text = *entry;
		bool replaced = false;
		for (const std::string& added : environment)
			replaced = replaced || text.substr(0, text.find('=') + 1) == added.substr(0, added.find('=') + 1);
		if (!replaced)
			entries.push_back(text);
	}
	for (const std::string& added : environment)
		entries.push_back(added);
	std::vector<char*> envp;
	for (std::string& entry : entries)
		envp.push_back(entry.data());
	envp.push_back(nullptr);

	int output[2];
	int error[2];
	if (pipe2(output, O_CLOEXEC) != 0)
		return;
	if (pipe2(error, O_CLOEXEC) != 0) {
		close(output[0]);
		close(output[1]);
		return;
	}
	int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
	fPid = fork();
	if (fPid == 0) {
		dup2(input, STDIN_FILENO);
		dup2(output[1], STDOUT_FILENO);
		dup2(error[1], STDERR_FILENO);
		if (userId >= 0) {
			if (setgroups(0, nullptr) != 0 || setgid(userId) != 0 || setuid(userId) != 0)
				_exit(126);
		}
		execve(path.c_str(), argv.data(), envp.data());
		_exit(127);
	}
	close(input);
	close(output[1]);
	close(error[1]);
	fOutput.descriptor = output[0];
	fError.descriptor = error[0];
}

ToolProcess::~ToolProcess()
{
	if (fPid > 0 && !fReaped) {
		kill(fPid, SIGKILL);
		waitpid(fPid, nullptr, 0);
	}
	if (fOutput.descriptor >= 0)
		close(fOutput.descriptor);
	if (fError.descriptor >= 0)
		close(fError.descriptor);
}

bool ToolProcess::_ReadLine(Stream& stream, std::string* line, std::chrono::milliseconds timeout)
{
	auto deadline = std::chrono::steady_clock::now() + timeout;
	for (;;) {
		size_t end = stream.buffer.find('\n');
		if (end != std::string::npos) {
			*line = stream.buffer.substr(0, end);
			stream.buffer.erase(0, end + 1);
			return true;
		}
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - std::chrono::steady_clock::now());
		if (left.count() <= 0 || stream.descriptor < 0)
			return false;
		pollfd entry = {stream.descriptor, POLLIN, 0};
		int ready = poll(&entry, 1, (int)left.count());
		if (ready < 0 && errno == EINTR)
			continue;
		if (ready <= 0)
			return false;
		char buffer[1024];
		ssize_t length = read(stream.descriptor, buffer, sizeof(buffer));
		if (length <= 0)
			return false;
		stream.buffer.append(buffer, length);
	}
}

bool ToolProcess::ReadOutputLine(std::string* line, std::chrono::milliseconds timeout)
{
	line->clear();
	return _ReadLine(fOutput, line, timeout);
}

bool ToolProcess::ReadErrorLine(std::string* line, std::chrono::milliseconds timeout)
{
	line->clear();
	bool read = _ReadLine(fError, line, timeout);
	if (read)
		fErrorLines.push_back(*line);
	return read;
}

bool ToolProcess::WaitForError(const std::string& text, std::chrono::milliseconds timeout)
{
	auto deadline = std::chrono::steady_clock::now() + timeout;
	for (const std::string& line : fErrorLines) {
		if (line.find(text) != std::string::npos)
			return true;
	}
	for (;;) {
		auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
			deadline - std::chrono::steady_clock::now());
		std::string line;
		if (left.count() <= 0 || !ReadErrorLine(&line, left))
			return false;
		if (line.find(text) != std::string::npos)
			return true;
	}
}

void ToolProcess::Signal(int signal)
{
	if (fPid > 0 && !fReaped)
		kill(fPid, signal);
}

int ToolProcess::Wait(std::chrono::milliseconds timeout)
{
	if (fPid <= 0)
		return -1;
	if (!fReaped) {
		int status = 0;
		bool ended = WaitUntil([&] { return waitpid(fPid, &status, WNOHANG) == fPid; }, timeout);
		if (!ended)
			return -1;
		fReaped = true;
		fExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	}
	return fExitStatus;
}

} // namespace tovaris_test
