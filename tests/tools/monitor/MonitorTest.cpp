/*
 * Runs tovaris-monitor as a child process against virtual receivers, fake kernel lirc devices,
 * fake LIRC daemons and fake input devices, and checks its output lines, its messages on standard
 * error and its exit status. Helpers build the command line and an environment that narrows the
 * search to the entries of the test. A typical test starts its fake, then the monitor, waits for
 * the found line or a message, sends keys, reads the lines, and ends the monitor with a signal.
 * Those waits keep the order: a key or a signal sent earlier would race the program's search.
 * MonitorDiagnostics is also driven directly, writing into a memory stream.
 */
#include "VirtualReceiverProcess.h"

#include <DaemonSource.h>
#include <EvdevSource.h>
#include <FakeInputDevice.h>
#include <FakeLircDevice.h>
#include <FakeLircd.h>

#include <MonitorDiagnostics.h>
#include <Recording.h>

#include <ChildProcess.h>
#include <TestSupport.h>
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tovaris_test;

namespace {

// One environment entry, "NAME=devices". Several devices are joined by colons; an empty string
// still sets the variable, and the monitor then has no port to try.
std::string PortsFor(const std::string& devices)
{
	return std::string(TOVARIS_SERIAL_PORTS_VARIABLE) + "=" + devices;
}

// The program's path goes in front of the arguments, since the child is started from one list
// whose first element is the program.
std::vector<std::string> Monitor(std::vector<std::string> arguments = {})
{
	arguments.insert(arguments.begin(), BinaryPath("tovaris-monitor"));
	return arguments;
}

// With `userId` >= 0 (only as root), the monitor runs as that account.
ChildOptions SearchingIn(const std::string& devices, int userId = -1)
{
	// The input variable is set but left empty, so that input devices of the machine running the
	// tests are not searched. SearchingInput finds this entry by its name and appends a folder, so
	// nothing may follow the equals sign here.
	return {.environment = {PortsFor(devices), "TOVARIS_INPUT_DEVICES="}, .userId = userId};
}

// Searching only the fake kernel device at `path`, which claims `features` when given.
ChildOptions SearchingFakeLirc(const std::string& path, const std::string& features = "")
{
	ChildOptions options = SearchingIn(path);
	for (const std::string& entry : FakeLircDevice::Environment(features))
		options.environment.push_back(entry);
	return options;
}

// Stops at `count` lines or at the first read that fails, so a monitor that prints too little
// gives a shorter list and a failed comparison. Lines beyond `count` stay unread for the next
// call.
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
	// The stream writes into a buffer that the C library allocates and grows, storing its address
	// and length in the two fields through the pointers given here.
	CapturedStream() : fStream(open_memstream(&fBuffer, &fSize)) {}
	~CapturedStream()
	{
		// Closing comes first because it still flushes into the buffer and may move it; after that
		// the buffer is the caller's to free.
		fclose(fStream);
		free(fBuffer);
	}
	FILE* Stream() { return fStream; }
	std::vector<std::string> Lines()
	{
		// The buffer's address and length are only current after a flush, so it must come before
		// the text is copied.
		fflush(fStream);
		std::vector<std::string> lines;
		std::string text(fBuffer, fSize);
		// Cuts at each newline without keeping it. "a\nb\n" gives "a" and "b", with no empty line
		// at the end; a last line without a newline is kept too, as its end is then the end of the
		// text.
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
	// These two must stay declared before fStream. Members are initialised in declaration order,
	// so with fStream first, the null and zero would overwrite what open_memstream had already
	// stored.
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

	// One code sent, two lines expected: the release is the monitor's own conclusion when no
	// further code follows, as this receiver sends nothing for a key let go.
	ASSERT_EQ(receiver.Command("key 01 02 03 04 05 06"), "ok");
	EXPECT_EQ(ReadLines(monitor, 2),
		(std::vector<std::string>{"Key <01,02,03,04,05,06>", "No key is pressed"}));

	// The 3 asks for three sendings of the code. They come close enough together to count as one
	// held key, hence three key lines but a single release.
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
	// Silenced before the monitor starts, so that not even its first probe gets an answer and the
	// search cannot end.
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
	// Root may open a port whatever its mode, so a run as root hands the port to a group and
	// starts the monitor under another user id. Otherwise mode 0 is enough, as it shuts out the
	// owner as well.
	if (geteuid() == 0) {
		// As on most systems: the port belongs to the group dialout, which the account is not in.
		group* dialout = getgrnam("dialout");
		if (dialout == nullptr)
			GTEST_SKIP() << "no group dialout";
		ASSERT_EQ(chown(device.c_str(), 0, dialout->gr_gid), 0);
		ASSERT_EQ(chmod(device.c_str(), 0660), 0);
		userId = 65534;
		// The sentence about the group is only expected here, where the test itself has chosen the
		// owning group.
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
	// Two receivers take turns behind one path, so the key read at the end can only have come from
	// the second.
	VirtualReceiverProcess first;
	VirtualReceiverProcess second;
	PluggedDevice device;
	ASSERT_TRUE(device.PlugIn(first.Device()));
	ChildProcess monitor(Monitor(), SearchingIn(device.Path()));
	std::string line;
	ASSERT_TRUE(monitor.ReadOutputLine(&line));
	EXPECT_EQ(line, "Ir receiver found!");
	// The path is emptied before the hangup. In the other order the monitor could search again
	// while the path still led to the first receiver, and the "no such device" message might not
	// come.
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
	// Reads on until 100 ms pass without a line, so that a second "lost the receiver" message
	// written late would still be counted below.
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

	// An unknown option ends the program by itself with status 2, distinct from the 0 of a help
	// request and the 1 of a recording file that cannot be written.
	ChildProcess wrong(Monitor({"--bogus"}));
	EXPECT_EQ(wrong.WaitForExit(), 2);
}

TEST(Monitor, List_PrintsTheVariablesEntriesInOrderWithTheirKinds)
{
	// A colon separates entries, but "lircd:" also takes the path after it. So "lircd::/dev/lirc0"
	// is one daemon entry, its empty field dropped, although the path alone would be a kernel
	// device; a "lircd" at the end stands by itself. The kind follows from the name: /tmp/x/lirc3
	// is listed as a kernel device without having to exist.
	const struct {
		const char* variable;
		std::vector<std::string> lines;
	} cases[] = {
		{"/dev/ttyUSB0:/tmp/x/lirc3:lircd:/run/x/lircd:/dev/ttyS1",
			{"/dev/ttyUSB0\tserial port", "/tmp/x/lirc3\tkernel lirc device",
				"lircd:/run/x/lircd\tLIRC daemon socket", "/dev/ttyS1\tserial port"}},
		{"lircd::/dev/lirc0", {"lircd:/dev/lirc0\tLIRC daemon socket"}},
		{"/dev/lirc10::lircd", {"/dev/lirc10\tkernel lirc device", "lircd\tLIRC daemon socket"}},
		{"", {}},
	};
	for (const auto& test : cases) {
		ChildProcess monitor(Monitor({"--list"}), SearchingIn(test.variable));
		ASSERT_TRUE(monitor.Started()) << test.variable;
		std::vector<std::string> lines;
		std::string line;
		while (monitor.ReadOutputLine(&line))
			lines.push_back(line);
		EXPECT_EQ(lines, test.lines) << test.variable;
		EXPECT_EQ(monitor.WaitForExit(), 0) << test.variable;
	}
}

TEST(MonitorDiagnostics, EachConditionIsToldOncePerChange)
{
	CapturedStream captured;
	MonitorDiagnostics diagnostics(captured.Stream());
	std::vector<SerPortDeviceResult> empty;
	std::vector<SerPortDeviceResult> denied = {{"/dev/ttyUSB0", B_PERMISSION_DENIED}};
	std::vector<SerPortDeviceResult> silent = {{"/dev/ttyUSB0", B_OK}};
	// Four devices with four different results in one pass, each of which has to give a line of
	// its own, in the order of the list.
	std::vector<SerPortDeviceResult> mixed = {{"/dev/ttyS0", B_OK}, {"/dev/ttyUSB0", B_BUSY},
		{"/dev/x", B_ENTRY_NOT_FOUND}, {"/tmp/f", B_DEV_INVALID_IOCTL}};

	// Eleven passes in all give eight lines: one for the three empty passes, one for the three
	// denied, one for the two silent, one for the return to empty, and four for the first mixed
	// pass. The second mixed pass changes nothing and adds none. Empty is told again because
	// another condition came between.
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
	// With position 0, rfind can only match at the very start, so this is a test for the prefix.
	for (const std::string& line : lines)
		EXPECT_EQ(line.rfind("tovaris-monitor: ", 0), 0u) << line;
}

TEST(MonitorDiagnostics, KernelDevicesDaemonSocketsAndInputDevices_AreToldInTheirOwnWords)
{
	// The same status is worded by the kind of the entry: B_DEV_INVALID_IOCTL makes /dev/lirc1
	// "not a lirc device" but an evdev entry "not an input device". The messages show the path
	// without its "lircd:" or "evdev:" prefix, and a bare "lircd" stands for /run/lirc/lircd.
	const struct {
		SerPortDeviceResult device;
		const char* told;
	} cases[] = {
		{{"/dev/lirc0", B_UNSUPPORTED}, "/dev/lirc0 cannot receive decoded key codes"},
		{{"/dev/lirc1", B_DEV_INVALID_IOCTL}, "/dev/lirc1 is not a lirc device"},
		{{"/dev/lirc2", B_PERMISSION_DENIED}, "cannot open /dev/lirc2: permission denied."},
		{{"/dev/lirc3", B_ENTRY_NOT_FOUND}, "/dev/lirc3: no such device"},
		{{"lircd:/run/lirc/lircd", B_ENTRY_NOT_FOUND},
			"no LIRC daemon socket at /run/lirc/lircd (is lircd running?)"},
		{{"lircd:/tmp/d", B_TIMED_OUT}, "the LIRC daemon at /tmp/d does not answer"},
		{{"lircd:/tmp/e", B_PERMISSION_DENIED},
			"cannot connect to the LIRC daemon at /tmp/e: permission denied."},
		{{"lircd:/tmp/f", B_ERROR}, "no LIRC daemon serves /tmp/f"},
		{{"lircd", B_BAD_REPLY}, "/run/lirc/lircd answers, but not as a LIRC daemon does"},
		{{"evdev:/tmp/x/event1", B_DEV_INVALID_IOCTL}, "/tmp/x/event1 is not an input device"},
		{{"evdev:/tmp/x/event2", B_UNSUPPORTED}, "/tmp/x/event2 has no keys"},
		{{"evdev:/tmp/x/event3", B_BUSY}, "/tmp/x/event3 is held by another program"},
		{{"evdev:/tmp/x/event4", B_ENTRY_NOT_FOUND}, "/tmp/x/event4: no such device"},
		{{"evdev:/dev/input/event5", B_PERMISSION_DENIED},
			"cannot open /dev/input/event5: permission denied."},
	};
	for (const auto& test : cases) {
		CapturedStream captured;
		// A new object for each case, since one that lived on would compare the pass with the case
		// before and might add or hold back lines.
		MonitorDiagnostics diagnostics(captured.Stream());
		diagnostics.SearchPassEnded({test.device});
		std::vector<std::string> lines = captured.Lines();
		ASSERT_EQ(lines.size(), 1u) << test.told;
		EXPECT_NE(lines[0].find(test.told), std::string::npos) << lines[0];
		EXPECT_NE(lines[0].find("Still searching."), std::string::npos) << lines[0];
	}
}

TEST(MonitorKernelDevice, KeysGiveTheSameLines_APulledDeviceIsFoundAgainWhenBack)
{
	TempDir folder;
	// The file name matters: a path is taken for a kernel lirc device by a name such as lirc0,
	// whatever its folder.
	const std::string path = folder.File("lirc0");
	auto device = std::make_unique<FakeLircDevice>(path);
	ASSERT_TRUE(device->Ready());
	ChildProcess monitor(Monitor(), SearchingFakeLirc(path));
	std::string line;
	ASSERT_TRUE(monitor.ReadOutputLine(&line));
	EXPECT_EQ(line, "Ir receiver found!");

	// A NEC remote's key held: the press, then the kernel's repeats.
	ASSERT_TRUE(device->Write({FakeLircDevice::Record(RC_PROTO_NEC, 0x40bf)}));
	ASSERT_TRUE(
		device->Write({FakeLircDevice::Record(RC_PROTO_NEC, 0x40bf, LIRC_SCANCODE_FLAG_REPEAT)}));
	// A kernel device's code is the protocol's number, a zero byte, and the scancode in four
	// bytes, highest first. NEC is 9, so 0x40bf gives 09,00,00,00,40,bf; below, RC5 is 2 and
	// SONY12 is 6.
	EXPECT_EQ(ReadLines(monitor, 3),
		(std::vector<std::string>{"Key <09,00,00,00,40,bf>", "Key <09,00,00,00,40,bf>",
			"No key is pressed"}));

	// Pulled while a key is down: its release comes at once, then the search.
	ASSERT_TRUE(device->Write({FakeLircDevice::Record(RC_PROTO_RC5, 0x1e0c)}));
	ASSERT_TRUE(monitor.ReadOutputLine(&line));
	EXPECT_EQ(line, "Key <02,00,00,00,1e,0c>");
	// Pulled only after the key's line was read, so the monitor surely has a key down whose
	// release it owes.
	device->Unplug();
	ASSERT_TRUE(monitor.ReadOutputLine(&line));
	EXPECT_EQ(line, "No key is pressed");
	EXPECT_TRUE(monitor.WaitForError("lost the receiver on " + path));
	EXPECT_TRUE(monitor.WaitForError(path + ": no such device"));

	// A new device under the old path has to be found by the running monitor, without a restart.
	device = std::make_unique<FakeLircDevice>(path);
	ASSERT_TRUE(monitor.ReadOutputLine(&line));
	EXPECT_EQ(line, "Ir receiver found!");
	ASSERT_TRUE(device->Write({FakeLircDevice::Record(RC_PROTO_SONY12, 0x95)}));
	ASSERT_TRUE(monitor.ReadOutputLine(&line));
	EXPECT_EQ(line, "Key <06,00,00,00,00,95>");
	monitor.Signal(SIGINT);
	EXPECT_EQ(monitor.WaitForExit(), 0);
}

TEST(MonitorKernelDevice, AFloodOfRecords_IsNotAFloodOfKeys)
{
	TempDir folder;
	FakeLircDevice device(folder.File("lirc0"));
	ASSERT_TRUE(device.Ready());
	ChildProcess monitor(Monitor(), SearchingFakeLirc(device.Path()));
	std::string line;
	ASSERT_TRUE(monitor.ReadOutputLine(&line));
	EXPECT_EQ(line, "Ir receiver found!");

	const int sent = 2000;
	std::vector<lirc_scancode> records(sent, FakeLircDevice::Record(RC_PROTO_NEC, 0x12));
	// The clock starts before the write, so the measured time covers the whole delivery and the
	// limit worked out from it cannot come out too low.
	auto start = std::chrono::steady_clock::now();
	ASSERT_TRUE(device.Write(records));
	int keys = 0;
	// Reads up to the release line, which marks the end of the flood; each matching line adds one
	// to the count, any other adds nothing.
	while (monitor.ReadOutputLine(&line) && line != "No key is pressed")
		keys += line == "Key <09,00,00,00,00,12>";
	auto elapsed = std::chrono::steady_clock::now() - start;
	// Eight codes in any 50 ms at the most, however fast they come.
	EXPECT_GE(keys, 1);
	// The division drops the part of a window that has begun, and the 1 puts it back. With 120 ms
	// elapsed, 120 / 50 is 2, so at most 8 * (1 + 2) = 24 keys may have come through.
	EXPECT_LE(keys, 8 * (1 + (int)(elapsed / std::chrono::milliseconds(50))));
	// On a very slow run the limit above grows past the 2000 records sent, from about 12.5 s on;
	// this check still demands that some were dropped.
	EXPECT_LT(keys, sent);
	monitor.Signal(SIGINT);
	EXPECT_EQ(monitor.WaitForExit(), 0);
}

// The monitor's line for a code, with the receiver's name of the key.
std::string KeyLine(const KeyCode& code, const std::string& name)
{
	char line[64];
	snprintf(line, sizeof(line), "Key <%02x,%02x,%02x,%02x,%02x,%02x>", code[0], code[1], code[2],
		code[3], code[4], code[5]);
	// Without a name there is no trailing space either, which matches the plain lines of receivers
	// that do not name their keys.
	return line + (name.empty() ? "" : " " + name);
}

// The monitor's line for a key of the daemon, which names its buttons.
std::string KeyLine(const std::string& remote, const std::string& button)
{
	// The fingerprint is made from the names of the remote and the button. The hexadecimal code at
	// the start of the daemon's line has no part in it, so the tests can send whatever code they
	// like.
	return KeyLine(DaemonFingerprint(remote, button), button);
}

TEST(MonitorDaemon, KeysGiveTheSameLines_ADaemonThatWentAwayIsConnectedAgain)
{
	TempDir folder;
	const std::string socket = folder.File("lircd");
	auto daemon = std::make_unique<FakeLircd>(socket);
	ChildProcess monitor(Monitor(), SearchingIn("lircd:" + socket));
	std::string line;
	ASSERT_TRUE(monitor.ReadOutputLine(&line));
	EXPECT_EQ(line, "Ir receiver found!");
	// The found line alone does not show that the daemon has taken the connection; a key sent
	// before that could reach nobody.
	ASSERT_TRUE(daemon->WaitForClients(1));

	// A held key: its first line, then the daemon's repeats.
	daemon->Send(
		"000000037ff07bef 00 KEY_UP living-room\n000000037ff07bef 01 KEY_UP living-room\n");
	const std::string up = KeyLine("living-room", "KEY_UP");
	// The second field of a daemon's line counts repeats, 00 for the press and 01 for the first
	// repeat. Both print the same line, and the release follows once the daemon falls silent.
	EXPECT_EQ(ReadLines(monitor, 3), (std::vector<std::string>{up, up, "No key is pressed"}));

	daemon.reset();
	EXPECT_TRUE(monitor.WaitForError("lost the receiver on lircd:" + socket));
	EXPECT_TRUE(monitor.WaitForError("no LIRC daemon socket at " + socket));
	daemon = std::make_unique<FakeLircd>(socket);
	ASSERT_TRUE(monitor.ReadOutputLine(&line));
	EXPECT_EQ(line, "Ir receiver found!");
	ASSERT_TRUE(daemon->WaitForClients(1));
	daemon->Send("0000000000000001 00 KEY_OK living-room\n");
	ASSERT_TRUE(monitor.ReadOutputLine(&line));
	EXPECT_EQ(line, KeyLine("living-room", "KEY_OK"));
	monitor.Signal(SIGINT);
	EXPECT_EQ(monitor.WaitForExit(), 0);
}

TEST(MonitorDaemon, ASocketWhereNoDaemonAnswers_IsToldAndNotUsed)
{
	TempDir folder;
	// This daemon lets the monitor connect but gives no answer to its version question, which is
	// how a socket is told to have no working daemon behind it.
	FakeLircd silent(folder.File("silent"), {.versionAnswer = ""});
	ChildProcess monitor(Monitor(), SearchingIn("lircd:" + folder.File("silent")));
	EXPECT_TRUE(
		monitor.WaitForError("the LIRC daemon at " + folder.File("silent") + " does not answer"));
	silent.Send("0000000000000001 00 KEY_OK living-room\n");
	monitor.Signal(SIGINT);
	EXPECT_EQ(monitor.WaitForExit(), 0);
	// Checked after the exit, when no line can still be on its way. The key sent above would
	// appear here if the monitor had used the socket.
	EXPECT_EQ(monitor.Output(), "");
}

TEST(MonitorKernelDevice, ADeviceThatCannotDecode_IsToldAndNotUsed)
{
	TempDir folder;
	FakeLircDevice device(folder.File("lirc1"));
	ASSERT_TRUE(device.Ready());
	ChildProcess monitor(Monitor(), SearchingFakeLirc(device.Path(), "0x20000"));
	EXPECT_TRUE(monitor.WaitForError(device.Path() + " cannot receive decoded key codes"));
	// A key from the rejected device, written so that the empty output at the end proves it was
	// not read, and not merely that nothing was sent.
	ASSERT_TRUE(device.Write({FakeLircDevice::Record(RC_PROTO_NEC, 0x1)}));
	monitor.Signal(SIGINT);
	EXPECT_EQ(monitor.WaitForExit(), 0);
	EXPECT_EQ(monitor.Output(), "");
}

TEST(MonitorDiagnostics, LostReceiver_IsToldOncePerLoss)
{
	CapturedStream captured;
	MonitorDiagnostics diagnostics(captured.Stream());
	for (int loss = 0; loss < 2; loss++) {
		diagnostics.ReceiverFound("/dev/pts/7");
		// Twenty failed reads stand for one loss and give one line. ReceiverFound opens the next
		// round, so two rounds give four lines: found at 0 and 2, lost at 1 and 3.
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

TEST(Monitor, RecordingReplayedIntoIt_GivesTheSameCodesAndReleasesWhereTheGapsWereLong)
{
	// Gaps of 100 ms are a held key's repeats; those of 600 ms, past the release delay of 200 ms,
	// are a key let go. A new key straight after another has no release between them.
	const std::vector<std::pair<std::string, std::string>> recorded = {
		{"0.000000", "01 02 03 04 05 06"},
		{"0.100000", "01 02 03 04 05 06"},
		{"0.200000", "01 02 03 04 05 06"},
		{"0.800000", "0a 0b 0c 0d 0e 0f"},
		{"0.900000", "0a 0b 0c 0d 0e 0f"},
		{"1.000000", "11 22 33 44 55 66"},
		{"1.600000", "11 22 33 44 55 66"},
	};
	std::string text;
	for (const auto& [time, code] : recorded)
		text += time + " " + code + "\n";
	TempDir folder;
	std::string recording = folder.Write("keys", text);
	std::string again = folder.File("again");

	ChildProcess receiver({BinaryPath("tovaris-virtual-receiver"), "--replay", recording});
	std::string device;
	// The receiver prints the path of its device as its first line; the monitor can only be
	// pointed at it once that is read.
	ASSERT_TRUE(receiver.ReadOutputLine(&device));
	ChildProcess monitor(Monitor({"--record", again}), SearchingIn(device));
	const std::string first = "Key <01,02,03,04,05,06>";
	const std::string second = "Key <0a,0b,0c,0d,0e,0f>";
	const std::string third = "Key <11,22,33,44,55,66>";
	const std::string release = "No key is pressed";
	// Eleven lines: the found line, seven codes and three releases. The releases follow the codes
	// of 0.2 s and 1.0 s, each with 600 ms of silence after it, and the last code at 1.6 s. From
	// 0.9 to 1.0 s the key changes within 100 ms, so none is expected there.
	std::vector<std::string> expected = {"Ir receiver found!", first, first, first, release, second,
		second, third, release, third, release};
	EXPECT_EQ(ReadLines(monitor, expected.size()), expected);
	EXPECT_EQ(receiver.WaitForExit(), 0);
	monitor.Signal(SIGINT);
	// The recording is read only after the monitor has ended, when nothing more can be written to
	// it.
	EXPECT_EQ(monitor.WaitForExit(), 0);

	// The monitor's own recording has the same codes, in order, the long gaps long and the
	// short ones short.
	std::vector<RecordedCode> codes;
	std::string error;
	ASSERT_TRUE(ReadRecording(again.c_str(), &codes, &error)) << error;
	ASSERT_EQ(codes.size(), recorded.size());
	// Times in a recording count from its first code, so the first line starts at zero however
	// long the search took.
	EXPECT_EQ(ReadFile(again).rfind("0.000000 01 02 03 04 05 06\n", 0), 0u);
	for (size_t i = 0; i < codes.size(); i++) {
		char bytes[32];
		const std::array<uint8, 6>& code = codes[i].code;
		snprintf(bytes, sizeof(bytes), "%02x %02x %02x %02x %02x %02x", code[0], code[1], code[2],
			code[3], code[4], code[5]);
		EXPECT_EQ(bytes, recorded[i].second) << i;
		if (i == 0)
			continue;
		bigtime_t gap = codes[i].time - codes[i - 1].time;
		// Rounded to whole microseconds, because decimal fractions are not exact in binary: 0.8 -
		// 0.2 may come out just under 0.6, and cutting it off would give 599999 instead of 600000.
		bigtime_t recordedGap = (bigtime_t)std::llround(
			(std::stod(recorded[i].first) - std::stod(recorded[i - 1].first)) * 1000000);
		// Only the side of the 200 ms release delay is compared. Exact gaps shift with the load of
		// the machine, but a gap that crossed the delay would turn a repeat into a new press, or
		// the reverse.
		if (recordedGap > 200000)
			EXPECT_GT(gap, 200000) << i;
		else
			EXPECT_LT(gap, 200000) << i;
	}
}

TEST(Monitor, RecordToAFileThatCannotBeWritten_IsRefused)
{
	TempDir folder;
	// The folders above the file do not exist, so it cannot be created. The program has to end by
	// itself, before any search, as no signal is sent.
	ChildRun run = RunToEnd(Monitor({"--record", folder.File("no/such/folder")}));
	EXPECT_EQ(run.status, 1);
	EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
}

namespace {

// Searching the entries of `ports` and the input devices of `folder` (none when empty), which
// answer as the stand-ins do, with the kernel's remote-control class at `rcClass` (none when
// empty).
ChildOptions SearchingInput(const std::string& ports, const std::string& folder = "",
	const std::string& rcClass = "")
{
	ChildOptions options = SearchingIn(ports);
	// The folder is appended to the entry that SearchingIn made. A second entry of the same name
	// would leave it open which of the two the program reads.
	for (std::string& entry : options.environment) {
		if (entry.rfind("TOVARIS_INPUT_DEVICES=", 0) == 0)
			entry += folder;
	}
	options.environment.push_back("TOVARIS_RC_CLASS=" + rcClass);
	for (const std::string& entry : FakeInputDevice::Environment())
		options.environment.push_back(entry);
	return options;
}

// The identity a FakeInputDevice bears when a test gives no other. It goes into the fingerprint,
// so a remote made with product 0x9 needs {BUS_USB, 0x1234, 0x9} in its expected line instead.
const InputIdentity kFakeRemote = {BUS_USB, 0x1234, 0x5678};

// Whether process `pid` holds an inotify watch on `folder`, as its fdinfo lists them.
bool WatchesFolder(pid_t pid, const std::string& folder)
{
	struct stat info;
	// A folder that does not exist yet counts as not watched, so callers can poll with this.
	if (stat(folder.c_str(), &info) != 0)
		return false;
	char inode[32];
	// The kernel lists a watched folder by its inode number in hexadecimal. The spaces on both
	// sides keep ino:12 from matching ino:123.
	snprintf(inode, sizeof(inode), " ino:%llx ", (unsigned long long)info.st_ino);
	std::string process = "/proc/" + std::to_string(pid);
	std::error_code error;
	// With the error code given, a process that has already ended leaves nothing to walk and the
	// answer is false, where the plain form would throw.
	for (const auto& entry : std::filesystem::directory_iterator(process + "/fd", error)) {
		// A descriptor may be closed between being listed and being read; its link then reads as
		// an empty path and is passed over.
		std::error_code unreadable;
		if (std::filesystem::read_symlink(entry.path(), unreadable) != "anon_inode:inotify")
			continue;
		std::ifstream in(process + "/fdinfo/" + entry.path().filename().string());
		for (std::string line; std::getline(in, line);) {
			if (line.rfind("inotify ", 0) == 0 && line.find(inode) != std::string::npos)
				return true;
		}
	}
	return false;
}

} // namespace

TEST(MonitorInputDevice, KeysAreNamed_RepeatsFollowThePress_TheReleaseComesWithTheKeyUp)
{
	TempDir folder;
	FakeInputDevice device(folder.File("event3"));
	ASSERT_TRUE(device.Ready());
	// Named by a link, as /dev/input/by-id names one.
	const std::string link = folder.File("usb-Fake_Remote-event-kbd");
	ASSERT_EQ(symlink(device.Path().c_str(), link.c_str()), 0);
	ChildProcess monitor(Monitor(), SearchingInput("evdev:" + link));
	std::string line;
	ASSERT_TRUE(monitor.ReadOutputLine(&line));
	EXPECT_EQ(line, "Ir receiver found!");
	EXPECT_TRUE(monitor.WaitForError("the receiver answered on evdev:" + link));
	// Its keys are taken from the desktop while the monitor holds it.
	EXPECT_EQ(device.Grab(), "1");

	ASSERT_TRUE(device.Write(FakeInputDevice::Key(KEY_PLAYPAUSE, 1, 0xc00cd)));
	// A key that comes with a scan code is identified by it, marked true. The volume key further
	// down is sent without one, so its fingerprint is made from the key code and marked false.
	const std::string play = KeyLine(InputFingerprint(kFakeRemote, true, 0xc00cd), "KEY_PLAYPAUSE");
	ASSERT_TRUE(monitor.ReadOutputLine(&line));
	EXPECT_EQ(line, play);
	// Held longer than the release delay of the other receivers: no release before the key
	// goes up.
	EXPECT_FALSE(monitor.ReadOutputLine(&line, std::chrono::milliseconds(400))) << line;
	// The value 2 is the kernel's own repeat, 1 a press and 0 a release. The repeats carry no scan
	// code, yet must print the line of the press, so the monitor has to keep the code of the key
	// that is down.
	ASSERT_TRUE(device.Write(FakeInputDevice::Key(KEY_PLAYPAUSE, 2)));
	ASSERT_TRUE(device.Write(FakeInputDevice::Key(KEY_PLAYPAUSE, 2)));
	ASSERT_TRUE(device.Write(FakeInputDevice::Key(KEY_PLAYPAUSE, 0, 0xc00cd)));
	EXPECT_EQ(ReadLines(monitor, 3), (std::vector<std::string>{play, play, "No key is pressed"}));

	// Pulled while a key is down: its release at once, then the search.
	ASSERT_TRUE(device.Write(FakeInputDevice::Key(KEY_VOLUMEUP, 1)));
	ASSERT_TRUE(monitor.ReadOutputLine(&line));
	EXPECT_EQ(line, KeyLine(InputFingerprint(kFakeRemote, false, KEY_VOLUMEUP), "KEY_VOLUMEUP"));
	device.Unplug();
	ASSERT_TRUE(monitor.ReadOutputLine(&line));
	EXPECT_EQ(line, "No key is pressed");
	EXPECT_TRUE(monitor.WaitForError("lost the receiver on evdev:" + link + " (No such device)"));
	monitor.Signal(SIGINT);
	EXPECT_EQ(monitor.WaitForExit(), 0);
}

TEST(MonitorInputDevice, TheSearch_TakesRemotesInEventOrder_NeverAKeyboardUnlessNamed)
{
	TempDir folder;
	FakeInputDevice keyboard(folder.File("event1"),
		{.name = "Fake keyboard", .keys = {KEY_A, KEY_Z, KEY_ENTER, KEY_VOLUMEUP, KEY_PLAYPAUSE}});
	FakeInputDevice mouse(folder.File("event2"), {.name = "Fake mouse", .keys = {BTN_LEFT}});
	// Made before event9 and sorting before it as text, so the expected order, 9 then 10, only
	// holds if the numbers in the names are compared.
	FakeInputDevice later(folder.File("event10"), {.name = "Later remote", .product = 0x10});
	FakeInputDevice first(folder.File("event9"), {.name = "First remote", .product = 0x9});
	// Neither an input device nor named like one.
	folder.Write("event5", "");
	// Devices of the kernel's remote-control class: taken whatever their keys (a receiver whose
	// keymap is empty still has a power key), unless they have letters.
	FakeInputDevice receiver(folder.File("event6"),
		{.name = "Kernel receiver", .keys = {KEY_POWER}});
	FakeInputDevice lettered(folder.File("event7"), {.name = "Lettered", .keys = {KEY_A, KEY_OK}});
	// The same single key as event6, but without a folder in the remote-control class, so it must
	// not be taken for a remote.
	FakeInputDevice power(folder.File("event8"), {.name = "Power button", .keys = {KEY_POWER}});
	// These folders place event6 and event7 in the remote-control class. Of the two only event6 is
	// listed, since event7 has a letter key.
	std::filesystem::create_directories(folder.File("rc/rc0/input5/event6"));
	std::filesystem::create_directories(folder.File("rc/rc1/input9/event7"));
	FakeInputDevice other(folder.File("mouse0"), {.name = "Not an event device"});
	for (FakeInputDevice* device :
		{&keyboard, &mouse, &later, &first, &other, &receiver, &lettered, &power})
		ASSERT_TRUE(device->Ready());

	const struct {
		std::string ports;
		std::vector<std::string> lines;
	} cases[] = {
		{"",
			{"evdev:" + receiver.Path() + "\tinput device\tKernel receiver",
				"evdev:" + first.Path() + "\tinput device\tFirst remote",
				"evdev:" + later.Path() + "\tinput device\tLater remote"}},
		// Named, a keyboard is taken; the named entries come first.
		{"evdev:" + keyboard.Path(),
			{"evdev:" + keyboard.Path() + "\tinput device\tFake keyboard",
				"evdev:" + receiver.Path() + "\tinput device\tKernel receiver",
				"evdev:" + first.Path() + "\tinput device\tFirst remote",
				"evdev:" + later.Path() + "\tinput device\tLater remote"}},
	};
	for (const auto& test : cases) {
		ChildProcess list(Monitor({"--list"}),
			SearchingInput(test.ports, folder.Path(), folder.File("rc")));
		std::vector<std::string> lines;
		std::string line;
		while (list.ReadOutputLine(&line))
			lines.push_back(line);
		EXPECT_EQ(lines, test.lines) << test.ports;
		EXPECT_EQ(list.WaitForExit(), 0);
	}

	// No remote-control class is given here, so event6 with its lone power key no longer counts as
	// a remote, and event9 is the first one left.
	ChildProcess monitor(Monitor(), SearchingInput("", folder.Path()));
	EXPECT_TRUE(monitor.WaitForError("the receiver answered on evdev:" + first.Path()));
	EXPECT_EQ(first.Grab(), "1");
	// The keyboard's key is sent before the remote's. If the monitor read the keyboard, that line
	// would come first and fail the comparison below.
	ASSERT_TRUE(keyboard.Write(FakeInputDevice::Key(KEY_PLAYPAUSE, 1)));
	ASSERT_TRUE(first.Write(FakeInputDevice::Key(KEY_OK, 1)));
	std::string line;
	ASSERT_TRUE(monitor.ReadOutputLine(&line));
	EXPECT_EQ(line, "Ir receiver found!");
	ASSERT_TRUE(monitor.ReadOutputLine(&line));
	EXPECT_EQ(line, KeyLine(InputFingerprint({BUS_USB, 0x1234, 0x9}, false, KEY_OK), "KEY_OK"));
	monitor.Signal(SIGINT);
	EXPECT_EQ(monitor.WaitForExit(), 0);
	// An empty answer means the device was not grabbed at any time, whereas "1" is a grab still
	// held and "0" one that was released.
	for (FakeInputDevice* device : {&keyboard, &mouse, &later})
		EXPECT_EQ(device->Grab(), "") << device->Path();
	EXPECT_EQ(first.Grab(), "0") << "given back when the monitor ends";
}

TEST(MonitorInputDevice, ARemotePluggedInWhileSearching_IsFoundAsTheFolderTellsOfIt)
{
	TempDir folder;
	TempDir elsewhere;
	ChildProcess monitor(Monitor(), SearchingInput("", folder.Path()));
	// A pass has ended empty: the search waits for something to change, told by the kernel
	// rather than by looking again.
	ASSERT_TRUE(monitor.WaitForError("no serial port found"));
	EXPECT_TRUE(WatchesFolder(monitor.Pid(), folder.Path()));
	// Shows that the helper can tell folders apart; a check that answered true for any folder
	// would prove nothing above.
	EXPECT_FALSE(WatchesFolder(monitor.Pid(), elsewhere.Path()));
	FakeInputDevice device(folder.File("event0"));
	ASSERT_TRUE(device.Ready());
	std::string line;
	ASSERT_TRUE(monitor.ReadOutputLine(&line));
	EXPECT_EQ(line, "Ir receiver found!");
	monitor.Signal(SIGINT);
	EXPECT_EQ(monitor.WaitForExit(), 0);
}

TEST(MonitorInputDevice, ARemoteNamedByALinkInAFolderNotYetMade_IsFoundAsTheFolderTellsOfIt)
{
	TempDir folder;
	const std::string links = folder.File("by-id");
	const std::string link = links + "/usb-Fake_Remote-event-kbd";
	// Named alone: no input folder is searched, so only the named path's folders tell.
	ChildProcess monitor(Monitor(), SearchingInput("evdev:" + link));
	ASSERT_TRUE(monitor.WaitForError(link));
	// The links' folder comes and goes with its devices: its parent tells when it is made.
	EXPECT_TRUE(WatchesFolder(monitor.Pid(), folder.Path()));
	ASSERT_EQ(mkdir(links.c_str(), 0755), 0);
	EXPECT_TRUE(WaitUntil([&] { return WatchesFolder(monitor.Pid(), links); }));
	FakeInputDevice device(folder.File("event3"));
	ASSERT_TRUE(device.Ready());
	// The link is made last, after its folder is watched and its target is ready. The folder of
	// event3 is not searched for input devices, so only the link can lead the monitor to it.
	ASSERT_EQ(symlink(device.Path().c_str(), link.c_str()), 0);
	std::string line;
	ASSERT_TRUE(monitor.ReadOutputLine(&line));
	EXPECT_EQ(line, "Ir receiver found!");
	EXPECT_TRUE(monitor.WaitForError("the receiver answered on evdev:" + link));
	monitor.Signal(SIGINT);
	EXPECT_EQ(monitor.WaitForExit(), 0);
}

TEST(MonitorInputDevice, AnInputFolderMadeAfterTheStart_IsWatchedOnceItIsThere)
{
	TempDir folder;
	const std::string input = folder.File("input");
	ChildProcess monitor(Monitor(), SearchingInput("", input));
	ASSERT_TRUE(monitor.WaitForError("no serial port found"));
	EXPECT_TRUE(WatchesFolder(monitor.Pid(), folder.Path()));
	ASSERT_EQ(mkdir(input.c_str(), 0755), 0);
	// The device must not be made before this watch exists, or finding it would not show that the
	// new folder is being watched.
	ASSERT_TRUE(WaitUntil([&] { return WatchesFolder(monitor.Pid(), input); }));
	// No longer needed once the folder is there.
	EXPECT_TRUE(WaitUntil([&] { return !WatchesFolder(monitor.Pid(), folder.Path()); }));
	FakeInputDevice device(input + "/event0");
	ASSERT_TRUE(device.Ready());
	std::string line;
	ASSERT_TRUE(monitor.ReadOutputLine(&line));
	EXPECT_EQ(line, "Ir receiver found!");
	monitor.Signal(SIGINT);
	EXPECT_EQ(monitor.WaitForExit(), 0);
}

TEST(MonitorInputDevice, ARemoteTheAccountMayNotOpen_IsNamedWithTheFix)
{
	TempDir folder;
	FakeInputDevice device(folder.File("event4"));
	ASSERT_TRUE(device.Ready());
	int userId = -1;
	std::string expected = "cannot open " + device.Path() + ": permission denied.";
	if (geteuid() == 0) {
		// As udev leaves them: the group's to read, which the account is not in.
		group* owner = getgrnam("input");
		// Any group will do that exists here and that the other account does not belong to; its
		// name goes into the expected message below.
		if (owner == nullptr)
			owner = getgrnam("dialout");
		if (owner == nullptr)
			GTEST_SKIP() << "no group input or dialout";
		// The other account must be able to enter and list the folder, or the failure would
		// concern the folder and not the device in it.
		ASSERT_EQ(chmod(folder.Path().c_str(), 0755), 0);
		ASSERT_EQ(chown(device.Path().c_str(), 0, owner->gr_gid), 0);
		ASSERT_EQ(chmod(device.Path().c_str(), 0660), 0);
		userId = 65534;
		expected += std::string(" Your account needs to be in the group \"") + owner->gr_name
			+ "\" that owns it";
	} else {
		ASSERT_EQ(chmod(device.Path().c_str(), 0), 0);
	}
	// Two rounds: the device named by its entry, then no entry and only the folder searched. The
	// advice must be the same either way.
	for (const std::string& ports : {"evdev:" + device.Path(), std::string()}) {
		ChildOptions options = SearchingInput(ports, ports.empty() ? folder.Path() : "");
		// Set here because SearchingInput takes no account; when the tests do not run as root it
		// stays -1 and the monitor runs as the same user.
		options.userId = userId;
		ChildProcess monitor(Monitor(), options);
		EXPECT_TRUE(monitor.WaitForError(expected)) << testing::PrintToString(monitor.ErrorLines());
		EXPECT_TRUE(monitor.WaitForError("udev rule that tags it \"uaccess\""));
		monitor.Signal(SIGINT);
		EXPECT_EQ(monitor.WaitForExit(), 0);
	}
}
