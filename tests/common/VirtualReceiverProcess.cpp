#include "VirtualReceiverProcess.h"

#include "TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace tovaris_test {

VirtualReceiverProcess::VirtualReceiverProcess(const std::vector<std::string>& arguments)
{
	std::vector<std::string> argv = {BinaryPath("tovaris-virtual-receiver")};
	argv.insert(argv.end(), arguments.begin(), arguments.end());
	// What it says on standard error goes into the test's log.
	fProcess = std::make_unique<ChildProcess>(argv,
		ChildOptions{.keepInputOpen = true, .error = ChildStream::Inherit});
	std::string first;
	if (fProcess->Started() && fProcess->ReadOutputLine(&first))
		fDevice = first;
}

VirtualReceiverProcess::~VirtualReceiverProcess()
{
	Stop();
}

std::string VirtualReceiverProcess::Command(const std::string& line,
	std::chrono::milliseconds timeout)
{
	std::string reply;
	if (!fProcess || !fProcess->WriteInput(line + "\n")
		|| !fProcess->ReadOutputLine(&reply, timeout))
		return "";
	return reply;
}

long VirtualReceiverProcess::Number(const std::string& command)
{
	std::string reply = Command(command);
	if (reply.rfind("ok ", 0) != 0)
		return -1;
	return strtol(reply.c_str() + 3, nullptr, 10);
}

void VirtualReceiverProcess::Stop()
{
	if (!fProcess)
		return;
	fProcess->CloseInput();
	// Killed on destruction when it did not end by then.
	fProcess->WaitForExit();
	fProcess.reset();
}

PluggedDevice::PluggedDevice() : fPath(fFolder.File("ttyUSB0"))
{
}

bool PluggedDevice::PlugIn(const std::string& device)
{
	std::string next = fFolder.File("next");
	std::string target = device.empty() ? fFolder.File("unplugged") : device;
	return symlink(target.c_str(), next.c_str()) == 0 && rename(next.c_str(), fPath.c_str()) == 0;
}

std::string ReadAll(BSerialPort& port, size_t expected)
{
	std::string bytes;
	WaitUntil([&] {
		char buffer[64];
		ssize_t length = port.Read(buffer, sizeof(buffer));
		if (length > 0)
			bytes.append(buffer, length);
		return bytes.size() >= expected;
	});
	return bytes;
}

} // namespace tovaris_test
