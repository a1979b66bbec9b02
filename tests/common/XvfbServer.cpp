#include "XvfbServer.h"

#include <chrono>

using tovaris_test::ChildOptions;
using tovaris_test::ChildProcess;
using tovaris_test::ChildStream;

namespace interface_test {

bool XvfbServer::Start()
{
	// The display number comes back on its standard output. SIGTERM when the test dies lets it
	// remove its lock file; its own process group keeps it out of reach of the terminal's signals.
	std::vector<std::string> argv = {"Xvfb", "-displayfd", "1", "-screen", "0", "1024x768x24",
		"-nolisten", "tcp", "-noreset"};
	ChildOptions options = {.error = ChildStream::Discard,
		.parentDeathSignal = SIGTERM,
		.ownProcessGroup = true};
	fProcess = std::make_unique<ChildProcess>(argv, options);
	std::string number;
	if (fProcess->ReadOutputLine(&number, std::chrono::seconds(15)) && !number.empty()) {
		fDisplay = ":" + number;
		return true;
	}
	if (fProcess->WaitForExit(std::chrono::milliseconds(0)) == ChildProcess::kStillRunning)
		fError = "Xvfb did not report a display within 15 s";
	else
		fError = "Xvfb ended before reporting a display (is the xvfb package installed?)";
	Stop();
	return false;
}

void XvfbServer::Stop()
{
	_End(SIGTERM);
}

void XvfbServer::Kill()
{
	_End(SIGKILL);
}

void XvfbServer::_End(int signal)
{
	if (!fProcess)
		return;
	fProcess->Signal(signal);
	// Killed on destruction when it did not end by then.
	fProcess->WaitForExit(std::chrono::seconds(5));
	fProcess.reset();
}

int RunCommand(const std::string& command, const std::string& display, std::string* output)
{
	tovaris_test::ChildRun run = tovaris_test::RunToEnd({"/bin/sh", "-c", command + " 2>&1"},
		{.environment = {"DISPLAY=" + display, "LC_ALL=C.UTF-8"}, .error = ChildStream::Inherit});
	if (output != nullptr)
		*output += run.out;
	return run.status >= 0 ? run.status : -1;
}

} // namespace interface_test
