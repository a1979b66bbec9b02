// A tool of the build run by a test, with its standard output and error read line by line.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tovaris_test {

class ToolProcess {
public:
	// Runs `name` from the build's bin folder with `arguments`, and with `environment` (NAME=value
	// entries) added to ours. With `userId` >= 0 (only as root) the tool runs as that user and
	// group, without supplementary groups.
	ToolProcess(const std::string& name, const std::vector<std::string>& arguments,
		const std::vector<std::string>& environment, int userId = -1);
	~ToolProcess();
	ToolProcess(const ToolProcess&) = delete;
	ToolProcess& operator=(const ToolProcess&) = delete;

	bool Started() const { return fPid > 0; }

	// The next line of standard output (or error), "" with false when none came in time.
	bool ReadOutputLine(std::string* line, std::chrono::milliseconds timeout = std::chrono::seconds(10));
	bool ReadErrorLine(std::string* line, std::chrono::milliseconds timeout = std::chrono::seconds(10));
	// Reads standard error until a line contains `text`; every line read is kept in ErrorLines().
	bool WaitForError(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(10));
	const std::vector<std::string>& ErrorLines() const { return fErrorLines; }

	void Signal(int signal);
	// The exit status (WEXITSTATUS), -1 when it did not exit within `timeout` or died on a signal.
	int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
	struct Stream {
		int descriptor = -1;
		std::string buffer;
	};
	bool _ReadLine(Stream& stream, std::string* line, std::chrono::milliseconds timeout);

	pid_t fPid = -1;
	Stream fOutput;
	Stream fError;
	std::vector<std::string> fErrorLines;
	int fExitStatus = -1;
	bool fReaped = false;
};

} // namespace tovaris_test
