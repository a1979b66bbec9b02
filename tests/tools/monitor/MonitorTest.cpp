#include "VirtualReceiverProcess.h"

#include <MonitorDiagnostics.h>

#include <ChildProcess.h>
#include <TestSupport.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tovaris_test;

namespace {

std::string PortsFor(const std::string& devices)
{
	return std::string(TOVARIS_SERIAL_PORTS_VARIABLE) + "=" + devices;
}

std::vector<std::string> Monitor(std::vector<std::string> arguments = {})
{
	arguments.insert(arguments.begin(), BinaryPath("tovaris-monitor"));
	return arguments;
}

// With `userId` >= 0 (only as root), the monitor runs as that account.
ChildOptions SearchingIn(const std::string& devices, int userId = -1)
{
	return {.environment = {PortsFor(devices)}, .userId = userId};
}

std::vector<std::string> ReadLines(ChildProcess& monitor, size_t count)
{
	std::vector<std::string> lines;
	std::string line;
	while (lines.size() < count && monitor.ReadOutputLine(&line))
		lines.push_back(line);
	return lines;
}

// Captures what the diagnostics write.
class CapturedStream {
public:
	CapturedStream() : fStream(open_memstream(&fBuffer, &fSize)) {}
	~CapturedStream()
	{
		fclose(fStream);
		free(fBuffer);
	}
	FILE* Stream() { return fStream; }
	std::vector<std::string> Lines()
	{
		fflush(fStream);
		std::vector<std::string> lines;
		std::string text(fBuffer, fSize);
		for (size_t start = 0; start < text.size();) {
			size_t end = text.find('\n', start);
			if (end == std::string::npos)
				end = text.size();
			lines.push_back(text.substr(start, end - start));
			start = end + 1;
		}
		return lines;
	}

private:
	char* fBuffer = nullptr;
	size_t fSize = 0;
	FILE* fStream;
};

} // namespace

TEST(Monitor, PrintsFoundKeyAndReleaseLinesForCodesSent)
{
	VirtualReceiverProcess receiver;
	ChildProcess monitor(Monitor(), SearchingIn(receiver.Device()));
	ASSERT_TRUE(monitor.Started());
	std::string line;
	ASSERT_TRUE(monitor.ReadOutputLine(&line));
	EXPECT_EQ(line, "Ir receiver found!");

	ASSERT_EQ(receiver.Command("key 01 02 03 04 05 06"), "ok");
	EXPECT_EQ(ReadLines(monitor, 2),
		(std::vector<std::string>{"Key <01,02,03,04,05,06>", "No key is pressed"}));

	ASSERT_EQ(receiver.Command("hold 0a bc de f0 00 ff 3 100"), "ok");
	EXPECT_EQ(ReadLines(monitor, 4),
		(std::vector<std::string>{"Key <0a,bc,de,f0,00,ff>", "Key <0a,bc,de,f0,00,ff>",
			"Key <0a,bc,de,f0,00,ff>", "No key is pressed"}));

	monitor.Signal(SIGINT);
	EXPECT_EQ(monitor.WaitForExit(), 0);
	// Nothing more was printed, and the receiver found was told on standard error.
	EXPECT_FALSE(monitor.ReadOutputLine(&line, std::chrono::milliseconds(0)));
	EXPECT_TRUE(monitor.WaitForError("the receiver answered on " + receiver.Device()));
}

TEST(Monitor, TerminateWhileSearching_EndsCleanly)
{
	VirtualReceiverProcess receiver;
	ASSERT_EQ(receiver.Command("silent"), "ok");
	ChildProcess monitor(Monitor(), SearchingIn(receiver.Device()));
	EXPECT_TRUE(monitor.WaitForError("no IRman answered on " + receiver.Device()));
	// The next probe is under way: the stop waits for it to end.
	ASSERT_TRUE(WaitUntil([&] { return receiver.Number("probes") >= 2; }));
	monitor.Signal(SIGTERM);
	EXPECT_EQ(monitor.WaitForExit(), 0);
}

TEST(Monitor, EmptyDeviceList_IsToldOnStandardError)
{
	ChildProcess monitor(Monitor(), SearchingIn(""));
	EXPECT_TRUE(monitor.WaitForError("no serial port found"));
	monitor.Signal(SIGINT);
	EXPECT_EQ(monitor.WaitForExit(), 0);
}

TEST(Monitor, DeviceWithoutPermission_IsNamedWithTheGroupItNeeds)
{
	VirtualReceiverProcess receiver;
	const std::string device = receiver.Device();
	int userId = -1;
	std::string expected = "cannot open " + device + ": permission denied.";
	if (geteuid() == 0) {
		// As on most systems: the port belongs to the group dialout, which the account is not in.
		group* dialout = getgrnam("dialout");
		if (dialout == nullptr)
			GTEST_SKIP() << "no group dialout";
		ASSERT_EQ(chown(device.c_str(), 0, dialout->gr_gid), 0);
		ASSERT_EQ(chmod(device.c_str(), 0660), 0);
		userId = 65534;
		expected += " Your account needs to be in the group \"dialout\" that owns it";
	} else {
		ASSERT_EQ(chmod(device.c_str(), 0), 0);
	}
	ChildProcess monitor(Monitor(), SearchingIn(device, userId));
	EXPECT_TRUE(monitor.WaitForError(expected))
		<< (monitor.ErrorLines().empty() ? "" : monitor.ErrorLines()[0]);
	monitor.Signal(SIGINT);
	EXPECT_EQ(monitor.WaitForExit(), 0);
}

TEST(Monitor, VanishedReceiver_IsToldOnceAndFoundAgainWhenBack)
{
	VirtualReceiverProcess first;
	VirtualReceiverProcess second;
	PluggedDevice device;
	ASSERT_TRUE(device.PlugIn(first.Device()));
	ChildProcess monitor(Monitor(), SearchingIn(device.Path()));
	std::string line;
	ASSERT_TRUE(monitor.ReadOutputLine(&line));
	EXPECT_EQ(line, "Ir receiver found!");
	ASSERT_TRUE(device.PlugIn(""));
	ASSERT_EQ(first.Command("hangup"), "ok");
	EXPECT_TRUE(monitor.WaitForError("lost the receiver on " + device.Path()));
	EXPECT_TRUE(monitor.WaitForError(device.Path() + ": no such device"));

	ASSERT_TRUE(device.PlugIn(second.Device()));
	ASSERT_TRUE(monitor.ReadOutputLine(&line));
	EXPECT_EQ(line, "Ir receiver found!");
	ASSERT_EQ(second.Command("key 01 02 03 04 05 06"), "ok");
	ASSERT_TRUE(monitor.ReadOutputLine(&line));
	EXPECT_EQ(line, "Key <01,02,03,04,05,06>");
	monitor.Signal(SIGINT);
	EXPECT_EQ(monitor.WaitForExit(), 0);
	while (monitor.ReadErrorLine(&line, std::chrono::milliseconds(100))) {
	}
	int lost = 0;
	for (const std::string& error : monitor.ErrorLines())
		lost += error.find("lost the receiver") != std::string::npos;
	EXPECT_EQ(lost, 1);
}

TEST(Monitor, Help_ExitsWithUsage)
{
	ChildProcess monitor(Monitor({"--help"}));
	std::string line;
	ASSERT_TRUE(monitor.ReadOutputLine(&line));
	EXPECT_EQ(line, "Usage: tovaris-monitor");
	EXPECT_EQ(monitor.WaitForExit(), 0);

	ChildProcess wrong(Monitor({"--bogus"}));
	EXPECT_EQ(wrong.WaitForExit(), 2);
}

TEST(MonitorDiagnostics, EachConditionIsToldOncePerChange)
{
	CapturedStream captured;
	MonitorDiagnostics diagnostics(captured.Stream());
	std::vector<SerPortDeviceResult> empty;
	std::vector<SerPortDeviceResult> denied = {{"/dev/ttyUSB0", B_PERMISSION_DENIED}};
	std::vector<SerPortDeviceResult> silent = {{"/dev/ttyUSB0", B_OK}};
	std::vector<SerPortDeviceResult> mixed = {{"/dev/ttyS0", B_OK}, {"/dev/ttyUSB0", B_BUSY},
		{"/dev/x", B_ENTRY_NOT_FOUND}, {"/tmp/f", B_DEV_INVALID_IOCTL}};

	for (int i = 0; i < 3; i++)
		diagnostics.SearchPassEnded(empty);
	for (int i = 0; i < 3; i++)
		diagnostics.SearchPassEnded(denied);
	diagnostics.SearchPassEnded(silent);
	diagnostics.SearchPassEnded(silent);
	diagnostics.SearchPassEnded(empty);
	diagnostics.SearchPassEnded(mixed);
	diagnostics.SearchPassEnded(mixed);

	std::vector<std::string> lines = captured.Lines();
	ASSERT_EQ(lines.size(), 8u);
	EXPECT_NE(lines[0].find("no serial port found"), std::string::npos);
	EXPECT_NE(lines[0].find("TOVARIS_SERIAL_PORTS"), std::string::npos);
	EXPECT_NE(lines[1].find("cannot open /dev/ttyUSB0: permission denied."), std::string::npos);
	EXPECT_NE(lines[1].find("dialout"), std::string::npos) << lines[1];
	EXPECT_NE(lines[2].find("no IRman answered on /dev/ttyUSB0"), std::string::npos);
	EXPECT_NE(lines[3].find("no serial port found"), std::string::npos);
	EXPECT_NE(lines[4].find("no IRman answered on /dev/ttyS0"), std::string::npos);
	EXPECT_NE(lines[5].find("/dev/ttyUSB0 is in use by another program"), std::string::npos);
	EXPECT_NE(lines[6].find("/dev/x: no such device"), std::string::npos);
	EXPECT_NE(lines[7].find("/tmp/f is not a serial device"), std::string::npos);
	for (const std::string& line : lines)
		EXPECT_EQ(line.rfind("tovaris-monitor: ", 0), 0u) << line;
}

TEST(MonitorDiagnostics, LostReceiver_IsToldOncePerLoss)
{
	CapturedStream captured;
	MonitorDiagnostics diagnostics(captured.Stream());
	for (int loss = 0; loss < 2; loss++) {
		diagnostics.ReceiverFound("/dev/pts/7");
		for (int i = 0; i < 20; i++)
			diagnostics.ReadFailed("/dev/pts/7", B_IO_ERROR);
	}
	std::vector<std::string> lines = captured.Lines();
	ASSERT_EQ(lines.size(), 4u);
	for (int loss = 0; loss < 2; loss++) {
		EXPECT_NE(lines[2 * loss].find("the receiver answered on /dev/pts/7"), std::string::npos);
		EXPECT_NE(
			lines[2 * loss + 1].find("lost the receiver on /dev/pts/7 (I/O error). Searching"),
			std::string::npos);
	}
}
