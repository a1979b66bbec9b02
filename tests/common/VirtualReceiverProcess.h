// A tovaris-virtual-receiver run by a test: started on construction, driven line by line, ended
// (with its pseudo-terminal) on destruction.
#pragma once

#include <ChildProcess.h>
#include <SerialPort.h>
#include <TestSupport.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tovaris_test {

class VirtualReceiverProcess {
public:
	explicit VirtualReceiverProcess(const std::vector<std::string>& arguments = {});
	~VirtualReceiverProcess();
	VirtualReceiverProcess(const VirtualReceiverProcess&) = delete;
	VirtualReceiverProcess& operator=(const VirtualReceiverProcess&) = delete;

	// Empty when the receiver did not start.
	const std::string& Device() const { return fDevice; }

	// Sends one command and returns its acknowledgement line ("ok", "ok N", "error: ..."), or ""
	// when none came within `timeout`.
	std::string Command(const std::string& line,
		std::chrono::milliseconds timeout = std::chrono::seconds(10));
	// The number that "probes" or "pending" reports; -1 on failure.
	long Number(const std::string& command);

	// Closes its input so it quits, and waits for it. Safe to call twice.
	void Stop();

private:
	std::unique_ptr<ChildProcess> fProcess;
	std::string fDevice;
};

// A device name in a folder of the test's own that stands for whatever is plugged in, as a udev
// name does for an adapter. A test that unplugs a receiver lists this name rather than the
// pseudo-terminal, so that the freed pseudo-terminal number, taken by another test's receiver, is
// never probed.
class PluggedDevice {
public:
	PluggedDevice();
	const std::string& Path() const { return fPath; }

	// Points the name at `device`, or at nothing for an empty one, in one step.
	bool PlugIn(const std::string& device);

private:
	TempDir fFolder;
	std::string fPath;
};

// Reads from `port` until `expected` bytes came or the usual deadline passed; what came.
std::string ReadAll(BSerialPort& port, size_t expected);

} // namespace tovaris_test
