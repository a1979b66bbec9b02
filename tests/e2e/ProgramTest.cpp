#include <XvfbServer.h>

#include <ChildProcess.h>
#include <EvdevSource.h>
#include <FakeInputDevice.h>
#include <FakeLircDevice.h>
#include <FakeLircd.h>
#include <FakeNotificationServer.h>
#include <MpvPlayer.h>
#include <SessionBus.h>
#include <TestSupport.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using interface_test::RunCommand;
using tovaris_test::BinaryPath;
using tovaris_test::ChildOptions;
using tovaris_test::ChildProcess;
using tovaris_test::FakeInputDevice;
using tovaris_test::FakeLircd;
using tovaris_test::FakeLircDevice;
using tovaris_test::FolderEntries;
using tovaris_test::ReadFile;
using tovaris_test::RunToEnd;
using tovaris_test::TempDir;
using tovaris_test::WaitUntil;

namespace {

// Generous: the machine may be loaded, and nothing here waits longer than its condition needs.
const std::chrono::seconds kDeadline(30);

// Where the main window's controls are, in window coordinates.
struct Spot {
	int x, y;
};
const Spot kTeach = {20, 45};
const Spot kAutoLaunch = {85, 45};
const Spot kNew = {122, 394};
const Spot kFirstFunction = {250, 74};
const Spot kSecondFunction = {250, 98};
const Spot kThirdFunction = {250, 122};
const Spot kFourthFunction = {250, 146};
const Spot kFirstSetting = {60, 266};
// The configuration list's first row, and the height of a row (the settings list's too).
const Spot kFirstConfiguration = {60, 92};
const int kRowHeight = 13;
const Spot kLoad = {33, 368};
const Spot kSave = {76, 368};
const Spot kSaveAs = {128, 368};
const Spot kDelete = {45, 395};

// A file of /proc/PID as text.
std::string ProcFile(pid_t pid, const char* leaf)
{
	return ReadFile("/proc/" + std::to_string(pid) + "/" + leaf);
}

// User and system time of a process, in clock ticks.
long CpuTicks(pid_t pid)
{
	std::string stat = ProcFile(pid, "stat");
	// The command name may hold spaces; the fields after it are counted from its ")".
	std::istringstream fields(stat.substr(stat.rfind(')') + 2));
	std::string field;
	long utime = 0, stime = 0;
	for (int i = 3; fields >> field; i++) {
		if (i == 14)
			utime = std::stol(field);
		if (i == 15) {
			stime = std::stol(field);
			break;
		}
	}
	return utime + stime;
}

// Resident memory in kB.
long ResidentKb(pid_t pid)
{
	std::string status = ProcFile(pid, "status");
	size_t at = status.find("VmRSS:");
	return at == std::string::npos ? -1 : std::stol(status.substr(at + 6));
}

int Lines(const std::string& path)
{
	std::string text = ReadFile(path);
	return (int)std::count(text.begin(), text.end(), '\n');
}

// An X server, a virtual receiver and the program in an application folder and a user settings
// folder of their own. The program's status texts come from its status log.
class ProgramTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fX.Start()) << fX.Error();
		std::string app = fTemp.Path() + "/app";
		std::filesystem::create_directories(app + "/Configurations");
		std::filesystem::create_directories(fTemp.Path() + "/config");
		std::filesystem::create_directory(fTemp.Path() + "/run");
		std::filesystem::permissions(fTemp.Path() + "/run", std::filesystem::perms::owner_all);
		std::filesystem::copy_file(BinaryPath("tovaris"), app + "/tovaris");
		std::ofstream(app + "/Configurations/Keys.zepc")
			<< "MessageReceiver = \"application/x-vnd.Tovaris-Test\"\n"
			   "Tab Keys {\n"
			   "\tMark = Execute \"echo mark >> "
			<< fTemp.File("marks")
			<< "\"\n"
			   "\tCount = Repeat Execute \"echo count >> "
			<< fTemp.File("counts")
			<< "\"\n"
			   // The shell holds what the program left open across the exec, and opens nothing
			   // while it waits (up to a minute, in steps that end soon after it does); its
			   // process id tells the test where to look. No "=" in it: the command of a
			   // function starts after the line's last one.
			   "\tDescriptors = Execute \"echo $$ > "
			<< fTemp.File("pid.part") << "; mv " << fTemp.File("pid.part") << " "
			<< fTemp.File("pid")
			<< "; for m in 1 2 3 4 5 6; do for s in 1 2 3 4 5 6 7 8 9 10; do sleep 1; done; "
			   "done\"\n}\n";

		fPort = fTemp.File("ttyUSB0");
		StartReceiver();
	}

	// A virtual receiver, plugged in where the program looks for one.
	void StartReceiver()
	{
		ChildOptions options;
		options.keepInputOpen = true;
		fReceiver = std::make_unique<ChildProcess>(
			std::vector<std::string>{BinaryPath("tovaris-virtual-receiver")}, options);
		ASSERT_TRUE(fReceiver->ReadOutputLine(&fDevice));
		PlugIn(fDevice);
	}

	// Points the program's port at `device` in one step, as a device node that comes and goes.
	void PlugIn(const std::string& device)
	{
		std::string next = fTemp.File("next");
		ASSERT_EQ(symlink(device.c_str(), next.c_str()), 0);
		ASSERT_EQ(rename(next.c_str(), fPort.c_str()), 0);
	}

	void TearDown() override
	{
		// With a group of its own, what it started goes with it.
		if (fProgram != nullptr && fOwnProcessGroup)
			kill(-fProgram->Pid(), SIGKILL);
		if (fProgram != nullptr)
			fProgram->Signal(SIGKILL);
	}

	// A command for the virtual receiver, waited for until it is acknowledged.
	void Receiver(const std::string& command, std::string* reply = nullptr)
	{
		ASSERT_TRUE(fReceiver->WriteInput(command + "\n"));
		std::string line;
		// A hold takes as long as its codes, on top of the usual deadline.
		ASSERT_TRUE(fReceiver->ReadOutputLine(&line, kDeadline * 3));
		ASSERT_EQ(line.substr(0, 2), "ok") << line;
		if (reply != nullptr)
			*reply = line.size() > 3 ? line.substr(3) : "";
	}

	// How the program is run: on the test's display, with its folders, port and status log.
	ChildOptions ProgramOptions()
	{
		ChildOptions options;
		options.environment = {"DISPLAY=" + fX.Display(),
			"XDG_CONFIG_HOME=" + fTemp.Path() + "/config", "XDG_DATA_HOME=" + fDataHome,
			"XDG_RUNTIME_DIR=" + fTemp.Path() + "/run",
			"TOVARIS_SERIAL_PORTS=" + (fPorts.empty() ? fPort : fPorts),
			"TOVARIS_INPUT_DEVICES=" + fInputFolder,
			"TOVARIS_RC_CLASS=", "TOVARIS_STATUS_LOG=" + fTemp.File("status")};
		options.environment.insert(options.environment.end(), fEnvironment.begin(),
			fEnvironment.end());
		return options;
	}

	std::vector<std::string> ProgramCommand(const std::vector<std::string>& arguments)
	{
		std::vector<std::string> command = fWrapper;
		command.push_back(fTemp.Path() + "/app/tovaris");
		if (fReadOnlyApplication) {
			// The application folder read-only as a system-wide install's is, in a mount
			// namespace of the program's own, so that nothing outside sees it; then the program.
			command = {"unshare", "--mount", "--propagation", "private", "sh", "-c",
				"mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" "
				"&& exec \"$1/tovaris\"",
				"sh", fTemp.Path() + "/app"};
		}
		command.insert(command.end(), arguments.begin(), arguments.end());
		return command;
	}

	// The program in its application folder; `shown` waits for its window to be mapped,
	// otherwise only for it to exist.
	void StartProgram(bool shown = true, const std::vector<std::string>& arguments = {})
	{
		ChildOptions options = ProgramOptions();
		options.output = tovaris_test::ChildStream::Discard;
		options.error = fCaptureErrors ? tovaris_test::ChildStream::Capture
									   : tovaris_test::ChildStream::Inherit;
		options.ownProcessGroup = fOwnProcessGroup;
		fProgram = std::make_unique<ChildProcess>(ProgramCommand(arguments), options);
		std::string search = shown ? "xdotool search --onlyvisible --name '^Tovaris  by'"
								   : "xdotool search --name '^Tovaris  by'";
		ASSERT_TRUE(WaitUntil([&] { return X(search, &fWindow); }, kDeadline));
	}

	bool Mapped()
	{
		std::string output;
		RunCommand("xwininfo -id " + fWindow, fX.Display(), &output);
		return output.find("Map State: IsViewable") != std::string::npos;
	}

	// Teaches `key` to each of `functions` and goes back to normal mode.
	void TeachKey(const std::string& key, const std::vector<Spot>& functions, int taught = 0)
	{
		TeachKeyHeldBy([&] { Receiver("hold " + key + " 3 100"); }, functions, taught);
	}

	// The same, with `hold` giving the popup three equal codes.
	void TeachKeyHeldBy(const std::function<void()>& hold, const std::vector<Spot>& functions,
		int taught = 0)
	{
		Click(kTeach);
		ASSERT_TRUE(WaitForStatus("TEACH MODE! (Teached: " + std::to_string(taught) + ")"));
		for (Spot function : functions) {
			Click(function);
			ASSERT_TRUE(WaitUntil([&] { return PopupShown(); }, kDeadline));
			hold();
			ASSERT_TRUE(WaitForStatus("TEACH MODE! (Teached: " + std::to_string(++taught) + ")"));
			ASSERT_TRUE(WaitUntil([&] { return !PopupShown(); }, kDeadline));
		}
		Click(kTeach);
		ASSERT_TRUE(WaitForStatus("Normal mode"));
	}

	// Save as, with `name` typed into the panel and Return pressed.
	void SaveAs(const std::string& name)
	{
		Click(kSaveAs);
		std::string panel;
		ASSERT_TRUE(WaitUntil(
			[&] {
				return X("xdotool search --onlyvisible --name '^Save current setting'", &panel);
			},
			kDeadline));
		// The name field has the focus with its text selected: typing replaces it.
		ASSERT_TRUE(X("xdotool windowfocus --sync " + panel + " type --delay 20 " + name));
		// Through the focus, not --window: a key sent to a window is released by a synthetic
		// event the server does not count, and the key stays down, repeating into later windows.
		ASSERT_TRUE(X("xdotool windowfocus --sync " + panel + " key Return"));
	}

	// Presses `key` once and waits until its Execute function has written line `marks`.
	void PressAndExpectMarks(const std::string& key, int marks)
	{
		Receiver("key " + key);
		EXPECT_TRUE(WaitUntil([&] { return Lines(fTemp.File("marks")) >= marks; }, kDeadline));
		ASSERT_TRUE(WaitForStatus("No key is pressed"));
		EXPECT_EQ(Lines(fTemp.File("marks")), marks);
	}

	std::string Settings() { return fTemp.Path() + "/app/Settings"; }
	// The user's own folders.
	std::string UserConfigurations() { return fDataHome + "/tovaris/Configurations"; }
	std::string UserSettings() { return fDataHome + "/tovaris/Settings"; }

	// A configuration whose one function appends a line to the test's file `marks`.
	static std::string MarkingConfiguration(const std::string& marks)
	{
		return "MessageReceiver = \"application/x-vnd.Tovaris-Test\"\nTab Keys {\n"
			   "\tMark = Execute \"echo mark >> "
			+ marks + "\"\n}\n";
	}

	// Clicks the configuration list's row `row` (none when negative), then the first function,
	// until that function has written a line more to `marks`: the lists follow the folders only
	// after their change is seen, and a click before that lands on what the list showed (or on
	// nothing, before the first tabs are built).
	bool RunFirstFunctionOfRow(int row, const std::string& marks)
	{
		int before = Lines(marks);
		auto deadline = std::chrono::steady_clock::now() + kDeadline;
		while (std::chrono::steady_clock::now() < deadline) {
			if (row >= 0)
				Click({kFirstConfiguration.x, kFirstConfiguration.y + row * kRowHeight});
			Click(kFirstFunction);
			if (WaitUntil([&] { return Lines(marks) > before; }, std::chrono::milliseconds(300)))
				return true;
		}
		return false;
	}

	// The one configuration the program finds, in place of the test's usual one.
	void WriteConfiguration(const std::string& text)
	{
		std::ofstream(fTemp.Path() + "/app/Configurations/Keys.zepc") << text;
	}

	// The program on `bus`, with the desktop entry `entry` of a bridge to launch and the built
	// tools on its PATH.
	void UseBridgeOn(const tovaris_test::SessionBus& bus, const std::string& entry)
	{
		std::string applications = fTemp.Path() + "/data/applications";
		std::filesystem::create_directories(applications);
		std::filesystem::copy_file(std::string(TOVARIS_PACKAGING) + "/" + entry,
			applications + "/" + entry);
		const char* path = getenv("PATH");
		fEnvironment = {"DBUS_SESSION_BUS_ADDRESS=" + bus.Address(),
			"XDG_DATA_HOME=" + fTemp.Path() + "/data", "XDG_DATA_DIRS=" + fTemp.Path() + "/none",
			"PATH=" + BinaryPath("") + ":" + (path != nullptr ? path : "/usr/bin:/bin")};
	}

	// Two functions that fail, the first taught to one key, the second to two (two keys in a row
	// are two presses, where one key pressed twice soon after is one held), with the program on the session
	// bus at `busAddress` (it has no bridge to launch: the failures are the commands').
	void StartWithFailingKeys(const std::string& busAddress,
		const std::vector<std::string>& arguments = {})
	{
		WriteConfiguration("Tab Keys {\n\tFailing = Execute \"exit 3\"\n"
						   "\tAlso failing = Execute \"exit 4\"\n}\n");
		fEnvironment = {"DBUS_SESSION_BUS_ADDRESS=" + busAddress};
		fCaptureErrors = true;
		StartProgram(true, arguments);
		ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
		TeachKey(kFailingKey, {kFirstFunction});
		TeachKey(kAlsoFailingKey, {kSecondFunction}, 1);
		TeachKey(kAlsoFailingKey2, {kSecondFunction}, 2);
	}

	// Away from the user's eyes: without a window manager, a window unmapped by someone else is
	// a minimized one.
	void MinimizeWindow() { ASSERT_TRUE(X("xdotool windowunmap --sync " + fWindow)); }

	// How often `text` is among the status texts so far.
	size_t StatusCount(const std::string& text)
	{
		std::vector<std::string> lines = StatusLines();
		return (size_t)std::count(lines.begin(), lines.end(), text);
	}

	static constexpr const char* kFailingKey = "31 32 33 34 35 36";
	static constexpr const char* kAlsoFailingKey = "41 42 43 44 45 46";
	static constexpr const char* kAlsoFailingKey2 = "51 52 53 54 55 56";
	static constexpr const char* kFailingText = "\"Failing\" failed (exit status 3)";
	static constexpr const char* kAlsoFailingText = "\"Also failing\" failed (exit status 4)";

	// Waits for `text` in the status line and, in the same words, on standard error.
	void ExpectFailureTold(const std::string& text)
	{
		EXPECT_TRUE(WaitForStatus(text)) << testing::PrintToString(StatusLines());
		EXPECT_TRUE(fProgram->WaitForError(text + "\n", kDeadline)) << fProgram->Error();
	}

	// Ends the program with its close box, as a user does.
	void CloseProgram()
	{
		std::string output;
		ASSERT_EQ(RunCommand(BinaryPath("interface-send-wm-delete") + " " + fWindow, fX.Display(),
					  &output),
			0)
			<< output;
		EXPECT_EQ(fProgram->WaitForExit(kDeadline), 0);
		fProgram.reset();
	}

	// Runs an X tool; true on success, with the first line of its output in `line`.
	bool X(const std::string& command, std::string* line = nullptr)
	{
		std::string output;
		if (RunCommand(command, fX.Display(), &output) != 0)
			return false;
		if (line != nullptr)
			*line = output.substr(0, output.find('\n'));
		return true;
	}

	void Click(Spot spot)
	{
		ASSERT_TRUE(X("xdotool mousemove --window " + fWindow + " " + std::to_string(spot.x) + " "
			+ std::to_string(spot.y) + " click 1"));
	}

	// New with bindings asks first: a click on "Clear", the last button, at the bottom right
	// 75 points wide and 10 from the edges.
	void ClickNewAndClear()
	{
		Click(kNew);
		std::string alert;
		ASSERT_TRUE(WaitUntil(
			[&] { return X("xdotool search --onlyvisible --name '^Clear$'", &alert); }, kDeadline));
		std::string geometry;
		ASSERT_EQ(RunCommand("xwininfo -id " + alert, fX.Display(), &geometry), 0);
		int width = std::stoi(geometry.substr(geometry.find("Width:") + 6));
		int height = std::stoi(geometry.substr(geometry.find("Height:") + 7));
		ASSERT_TRUE(X("xdotool mousemove --window " + alert + " " + std::to_string(width - 10 - 37)
			+ " " + std::to_string(height - 10 - 12) + " click 1"));
		ASSERT_TRUE(WaitUntil([&] { return !X("xdotool getwindowname " + alert); }, kDeadline));
	}

	bool PopupShown() { return X("xdotool search --onlyvisible --name '^Press a key'"); }

	std::set<std::string> VisibleWindows()
	{
		std::string output;
		RunCommand("xdotool search --onlyvisible --name '.*'", fX.Display(), &output);
		std::set<std::string> ids;
		std::istringstream in(output);
		for (std::string id; std::getline(in, id);)
			ids.insert(id);
		return ids;
	}

	std::vector<std::string> StatusLines()
	{
		std::vector<std::string> lines;
		std::istringstream in(ReadFile(fTemp.File("status")));
		for (std::string line; std::getline(in, line);)
			lines.push_back(line);
		return lines;
	}

	// Waits for `text` among the status texts shown since the last one waited for.
	bool WaitForStatus(const std::string& text)
	{
		return WaitUntil(
			[&] {
				std::vector<std::string> lines = StatusLines();
				for (size_t i = fSeen; i < lines.size(); i++) {
					if (lines[i] == text) {
						fSeen = i + 1;
						return true;
					}
				}
				return false;
			},
			kDeadline);
	}

	interface_test::XvfbServer fX;
	TempDir fTemp;
	std::unique_ptr<ChildProcess> fReceiver;
	std::unique_ptr<ChildProcess> fProgram;
	std::string fDevice;
	std::string fPort;
	// When set, the device list and the environment entries the program gets instead of the
	// virtual receiver's port, and beside the test's own.
	std::string fPorts;
	std::vector<std::string> fEnvironment;
	// The folder of input devices searched beside the device list; none when empty.
	std::string fInputFolder;
	// Where the program's trash is.
	std::string fDataHome = fTemp.Path() + "/data";
	// The program's standard error is read by the test.
	bool fCaptureErrors = false;
	// What the program is run through (prlimit, say), and whether it and what it starts have a
	// process group of their own, which the test can end as a whole.
	std::vector<std::string> fWrapper;
	bool fOwnProcessGroup = false;
	// The program sees its application folder read-only (ProgramCommand).
	bool fReadOnlyApplication = false;
	std::string fWindow;
	size_t fSeen = 0;
};

TEST_F(ProgramTest, WithoutStartupFile_SearchesAndEnablesTeachOnlyWhenTheReceiverAnswers)
{
	Receiver("silent");
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Searching receiver (IRMAN)"));
	// A click on the disabled box, then one whose answer shows that the first was handled.
	Click(kTeach);
	Click(kNew);
	ASSERT_TRUE(WaitForStatus("All cleared (Teached: 0)"));
	for (const std::string& line : StatusLines())
		EXPECT_EQ(line.find("TEACH MODE!"), std::string::npos) << line;

	Receiver("answer OK");
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	Click(kTeach);
	EXPECT_TRUE(WaitForStatus("TEACH MODE! (Teached: 0)"));
	CloseProgram();
}

// The desktop groups the program's windows under its entry and shows its icon; the About alert
// is a titled modal dialog of the main window, not of the teach popup made before it.
TEST_F(ProgramTest, Windows_CarryTheClassIconAndProcess_AndTheAboutAlertIsADialogOfTheMain)
{
	StartProgram();
	char mainId[32];
	snprintf(mainId, sizeof(mainId), "0x%lx", std::stoul(fWindow));
	std::string properties;
	RunCommand("xprop -id " + fWindow + " WM_CLASS _NET_WM_PID _NET_WM_ICON", fX.Display(),
		&properties);
	EXPECT_NE(properties.find("WM_CLASS(STRING) = \"tovaris\", \"Tovaris\""), std::string::npos)
		<< properties.substr(0, 300);
	EXPECT_NE(properties.find("_NET_WM_PID(CARDINAL) = " + std::to_string(fProgram->Pid())),
		std::string::npos)
		<< properties.substr(0, 300);
	for (const char* size : {"Icon (16 x 16)", "Icon (48 x 48)", "Icon (128 x 128)"})
		EXPECT_NE(properties.find(size), std::string::npos) << size;

	ASSERT_TRUE(X("xdotool key alt+a"));
	std::string alert;
	ASSERT_TRUE(WaitUntil(
		[&] { return X("xdotool search --onlyvisible --name '^About Tovaris$'", &alert); },
		kDeadline));
	std::string hints;
	RunCommand("xprop -id " + alert + " _NET_WM_WINDOW_TYPE _NET_WM_STATE WM_TRANSIENT_FOR",
		fX.Display(), &hints);
	EXPECT_NE(hints.find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos) << hints;
	EXPECT_NE(hints.find("_NET_WM_STATE_MODAL"), std::string::npos) << hints;
	EXPECT_NE(hints.find("WM_TRANSIENT_FOR(WINDOW): window id # " + std::string(mainId)),
		std::string::npos)
		<< hints;
}

TEST_F(ProgramTest, TaughtKeys_RunTheirFunctionsInNormalMode_AndSurviveARestart)
{
	const std::string key = "01 02 03 04 05 06";
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	Click(kTeach);
	ASSERT_TRUE(WaitForStatus("TEACH MODE! (Teached: 0)"));
	int taught = 0;
	for (Spot function : {kFirstFunction, kSecondFunction}) {
		Click(function);
		ASSERT_TRUE(WaitUntil([&] { return PopupShown(); }, kDeadline));
		// Three equal codes: the popup takes the key by itself.
		Receiver("hold " + key + " 3 100");
		ASSERT_TRUE(WaitForStatus("TEACH MODE! (Teached: " + std::to_string(++taught) + ")"));
		ASSERT_TRUE(WaitUntil([&] { return !PopupShown(); }, kDeadline));
	}
	EXPECT_EQ(Lines(fTemp.File("marks")), 0);
	Click(kTeach);
	ASSERT_TRUE(WaitForStatus("Normal mode"));
	std::string startup = fTemp.Path() + "/config/ZEP_Startup.settings";
	ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(startup); }, kDeadline));

	// Held for five codes: the plain function once, the repeating one on every code.
	Receiver("hold " + key + " 5 100");
	ASSERT_TRUE(WaitForStatus("Key <01,02,03,04,05,06>"));
	ASSERT_TRUE(WaitForStatus("No key is pressed"));
	EXPECT_EQ(Lines(fTemp.File("marks")), 1);
	EXPECT_EQ(Lines(fTemp.File("counts")), 5);

	CloseProgram();
	std::string bytes = ReadFile(startup);
	ASSERT_GT(bytes.size(), 15u);
	EXPECT_EQ(bytes.substr(10, 4), std::string("\x02\x00\x00\x00", 4));

	fSeen = StatusLines().size();
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	Receiver("key " + key);
	ASSERT_TRUE(WaitForStatus("No key is pressed"));
	EXPECT_EQ(Lines(fTemp.File("marks")), 2);
	EXPECT_EQ(Lines(fTemp.File("counts")), 6);
	CloseProgram();
}

// The name S.zeps writes S.zeps.zeps: an S.zeps already there is not asked about, and stays.
TEST_F(ProgramTest, SaveAsANameEndingInTheExtension_AsksNothingAboutTheFileItDoesNotWrite)
{
	std::filesystem::create_directory(Settings());
	std::ofstream(Settings() + "/S.zeps") << "old bytes";
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	TeachKey("0a 0b 0c 0d 0e 0f", {kFirstFunction});

	SaveAs("S.zeps");
	EXPECT_TRUE(WaitForStatus("Saved (Teached: 1)")) << testing::PrintToString(StatusLines());
	EXPECT_EQ(ReadFile(Settings() + "/S.zeps"), "old bytes");
	EXPECT_TRUE(std::filesystem::exists(Settings() + "/S.zeps.zeps"));
	CloseProgram();
}

TEST_F(ProgramTest, SaveAsNewLoadDelete_BringBackTheBindingsAndRemoveTheFile)
{
	const std::string key = "0a 0b 0c 0d 0e 0f";
	std::filesystem::create_directory(Settings());
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	TeachKey(key, {kFirstFunction});

	SaveAs("Evening");
	ASSERT_TRUE(WaitForStatus("Saved (Teached: 1)"));
	const std::string evening = Settings() + "/Evening.zeps";
	ASSERT_TRUE(std::filesystem::exists(evening));

	ClickNewAndClear();
	ASSERT_TRUE(WaitForStatus("All cleared (Teached: 0)"));
	Receiver("key " + key);
	ASSERT_TRUE(WaitForStatus("Key <0a,0b,0c,0d,0e,0f>"));
	ASSERT_TRUE(WaitForStatus("No key is pressed"));
	EXPECT_EQ(Lines(fTemp.File("marks")), 0);

	Click(kFirstSetting);
	Click(kLoad);
	ASSERT_TRUE(WaitForStatus("Loaded (Teached: 1)"));
	PressAndExpectMarks(key, 1);

	Click(kFirstSetting);
	Click(kDelete);
	ASSERT_TRUE(WaitForStatus("Deleted \"Evening\""));
	EXPECT_FALSE(std::filesystem::exists(evening));
	// In the trash, with what a file manager needs to put it back.
	const std::string trashed = fDataHome + "/Trash/files/Evening.zeps";
	EXPECT_TRUE(std::filesystem::exists(trashed));
	std::string info = ReadFile(fDataHome + "/Trash/info/Evening.zeps.trashinfo");
	EXPECT_EQ(info.rfind("[Trash Info]\nPath=" + evening + "\nDeletionDate=", 0), 0u) << info;
	// Its row went with it: Load with nothing to select loads nothing.
	Click(kFirstSetting);
	Click(kLoad);
	ClickNewAndClear();
	ASSERT_TRUE(WaitForStatus("All cleared (Teached: 0)"));
	std::vector<std::string> lines = StatusLines();
	for (const std::string& line : lines)
		EXPECT_EQ(line.find("Could not load"), std::string::npos) << line;
	EXPECT_EQ(std::count(lines.begin(), lines.end(), "Loaded (Teached: 1)"), 1);
	CloseProgram();
	// Restored as a file manager does it: the program lists and loads it again.
	ASSERT_EQ(rename(trashed.c_str(), evening.c_str()), 0);
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	Click(kFirstSetting);
	Click(kLoad);
	ASSERT_TRUE(WaitForStatus("Loaded (Teached: 1)"));
	CloseProgram();
}

TEST_F(ProgramTest, DeleteWithoutATrash_AsksFirst_AndDeletesOnlyWhenTold)
{
	std::filesystem::create_directory(Settings());
	const std::string evening = Settings() + "/Evening.zeps";
	std::ofstream(evening) << std::string("\x03\x0cZEPs002\0\0\0\0\0", 14);
	// A data folder that is a file: there is no trash to be had.
	fDataHome = fTemp.Write("data", "");
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	for (const char* button : {"Cancel", "Delete"}) {
		SCOPED_TRACE(button);
		std::set<std::string> before = VisibleWindows();
		Click(kFirstSetting);
		Click(kDelete);
		std::string alert;
		// The alert is the window that was not there before.
		ASSERT_TRUE(WaitUntil(
			[&] {
				for (const std::string& id : VisibleWindows()) {
					if (before.count(id) == 0)
						alert = id;
				}
				return !alert.empty();
			},
			kDeadline));
		// Its buttons stand at the bottom right, 75 points wide, 10 apart and from the edges:
		// "Cancel", then "Delete".
		std::string geometry;
		ASSERT_EQ(RunCommand("xwininfo -id " + alert, fX.Display(), &geometry), 0);
		int width = std::stoi(geometry.substr(geometry.find("Width:") + 6));
		int height = std::stoi(geometry.substr(geometry.find("Height:") + 7));
		int x = std::string(button) == "Delete" ? width - 10 - 37 : width - 10 - 75 - 10 - 37;
		ASSERT_TRUE(X("xdotool mousemove --window " + alert + " " + std::to_string(x) + " "
			+ std::to_string(height - 10 - 12) + " click 1"));
		ASSERT_TRUE(WaitUntil([&] { return !X("xdotool getwindowname " + alert); }, kDeadline));
		if (std::string(button) == "Cancel") {
			EXPECT_TRUE(std::filesystem::exists(evening));
		}
	}
	ASSERT_TRUE(WaitForStatus("Deleted \"Evening\""));
	EXPECT_FALSE(std::filesystem::exists(evening));
	CloseProgram();
}

TEST_F(ProgramTest, ClosedWhileMinimized_StartsMinimizedWithItsBindings)
{
	const std::string key = "11 22 33 44 55 66";
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	TeachKey(key, {kFirstFunction});
	// Without a window manager, a window unmapped by someone else is a minimized one.
	ASSERT_TRUE(X("xdotool windowunmap --sync " + fWindow));
	CloseProgram();
	std::string startup = ReadFile(fTemp.Path() + "/config/ZEP_Startup.settings");
	ASSERT_FALSE(startup.empty());
	EXPECT_EQ(startup.back(), '\x01');

	fSeen = StatusLines().size();
	StartProgram(false);
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	PressAndExpectMarks(key, 1);
	EXPECT_FALSE(Mapped());
	CloseProgram();
	EXPECT_EQ(ReadFile(fTemp.Path() + "/config/ZEP_Startup.settings").back(), '\x01');
}

// A logout ends the program with a signal or by closing the display: each ends it as Quit does,
// with the bindings and the minimized state in the startup file.
TEST_F(ProgramTest, SignalsAndALostDisplay_EndItAsQuitDoes_KeepingBindingsAndMinimizedState)
{
	const std::string key = "12 23 34 45 56 67";
	const std::string startupPath = fTemp.Path() + "/config/ZEP_Startup.settings";
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	TeachKey(key, {kFirstFunction});
	// Without a window manager, a window unmapped by someone else is a minimized one.
	ASSERT_TRUE(X("xdotool windowunmap --sync " + fWindow));
	ASSERT_TRUE(WaitUntil([&] { return !Mapped(); }, kDeadline));
	std::string taught;
	for (const char* how : {"SIGTERM", "SIGHUP", "SIGINT", "lost display"}) {
		SCOPED_TRACE(how);
		if (fProgram == nullptr) {
			StartProgram(false);
			ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
		}
		std::filesystem::remove(startupPath);
		std::string which = how;
		if (which == "lost display")
			ASSERT_TRUE(X("xkill -id " + fWindow));
		else
			fProgram->Signal(which == "SIGTERM" ? SIGTERM : which == "SIGHUP" ? SIGHUP : SIGINT);
		EXPECT_EQ(fProgram->WaitForExit(kDeadline), 0);
		fProgram.reset();
		std::string startup = ReadFile(startupPath);
		ASSERT_FALSE(startup.empty());
		EXPECT_EQ(startup.back(), '\x01');
		if (taught.empty())
			taught = startup;
		// The same binding each time, through each start in turn.
		EXPECT_EQ(startup, taught);
		EXPECT_GT(startup.size(), 15u);
		fSeen = StatusLines().size();
	}
}

// The status line says why the receiver cannot be opened while it searches: here another program
// holds the port, and is named; once it lets go, the receiver is found.
TEST_F(ProgramTest, ReceiverHeldByAnotherProgram_IsToldWithThatProgram_UntilItLetsGo)
{
	int held = open(fPort.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
	ASSERT_GE(held, 0) << fPort;
	ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
	std::string comm = ReadFile("/proc/self/comm");
	comm = comm.substr(0, comm.find('\n'));
	StartProgram();
	const std::string told = fPort + " is in use by " + comm + " (process "
		+ std::to_string(getpid()) + ")";
	EXPECT_TRUE(WaitForStatus(told)) << testing::PrintToString(StatusLines());
	close(held);
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	CloseProgram();
}

TEST_F(ProgramTest, DamagedSettingsFile_IsNotLoaded_AndTheBindingsStay)
{
	const std::string key = "21 22 23 24 25 26";
	std::filesystem::create_directory(Settings());
	// The right magic and a count of three, then the file ends within the first binding.
	std::ofstream(Settings() + "/Broken.zeps")
		<< std::string("\x03\x0cZEPs002\0\x03\0\0\0\x05\0\0\0ab", 20);
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	TeachKey(key, {kFirstFunction});
	Click(kFirstSetting);
	Click(kLoad);
	ASSERT_TRUE(WaitForStatus("Could not load (Teached: 1)"));
	PressAndExpectMarks(key, 1);
	CloseProgram();
}

TEST_F(ProgramTest, UnpluggedReceiver_IsSearchedWithoutBusyLoop_AndFoundAgain)
{
	const std::string key = "31 32 33 34 35 36";
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	TeachKey(key, {kFirstFunction});

	long before = CpuTicks(fProgram->Pid());
	auto start = std::chrono::steady_clock::now();
	Receiver("hangup");
	std::unique_ptr<ChildProcess> unplugged = std::move(fReceiver);
	StartReceiver();
	Receiver("silent");
	// Probes on the new device show that the loss was seen and the search runs.
	ASSERT_TRUE(WaitUntil(
		[&] {
			std::string probes;
			Receiver("probes", &probes);
			return std::stoi(probes) >= 3;
		},
		kDeadline * 2));
	long ticks = CpuTicks(fProgram->Pid()) - before;
	double elapsed =
		std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	EXPECT_LT(ticks / (double)sysconf(_SC_CLK_TCK), 0.1 * elapsed)
		<< ticks << " ticks in " << elapsed << " s";

	ASSERT_TRUE(WaitForStatus("Searching receiver (IRMAN)"));
	// Teach cannot be ticked without a receiver: the click is lost, the next one answers.
	size_t searching = fSeen;
	Click(kTeach);
	ClickNewAndClear();
	ASSERT_TRUE(WaitForStatus("All cleared (Teached: 0)"));
	std::vector<std::string> lines = StatusLines();
	for (size_t i = searching; i < lines.size(); i++)
		EXPECT_EQ(lines[i].find("TEACH MODE!"), std::string::npos) << lines[i];

	Receiver("answer OK");
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	TeachKey(key, {kFirstFunction});
	PressAndExpectMarks(key, 1);
	CloseProgram();
}

TEST_F(ProgramTest, KeysOfAKernelDevice_AreTaughtAndRun_AndAPulledDeviceIsFoundAgain)
{
	auto device = std::make_unique<FakeLircDevice>(fTemp.File("lirc0"));
	ASSERT_TRUE(device->Ready());
	fPorts = device->Path();
	fEnvironment = FakeLircDevice::Environment();
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	// An RC-6 key: the kernel gives the same scancode whatever its toggle bit.
	const lirc_scancode press = FakeLircDevice::Record(RC_PROTO_RC6_MCE, 0x800f0422);
	const lirc_scancode toggled = FakeLircDevice::Record(RC_PROTO_RC6_MCE, 0x800f0422,
		LIRC_SCANCODE_FLAG_TOGGLE);
	TeachKeyHeldBy([&] { ASSERT_TRUE(device->Write({press, toggled, press})); }, {kFirstFunction});

	ASSERT_TRUE(device->Write({toggled}));
	EXPECT_TRUE(WaitUntil([&] { return Lines(fTemp.File("marks")) == 1; }, kDeadline));
	ASSERT_TRUE(WaitForStatus("No key is pressed"));

	device->Unplug();
	device = std::make_unique<FakeLircDevice>(fTemp.File("lirc0"));
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	ASSERT_TRUE(device->Write({press}));
	EXPECT_TRUE(WaitUntil([&] { return Lines(fTemp.File("marks")) == 2; }, kDeadline));
	CloseProgram();
}

TEST_F(ProgramTest, KeysOfARemoteInputDevice_AreTaughtByAPressAndTwoRepeats_AndRunAtAnotherPath)
{
	fInputFolder = fTemp.Path() + "/input";
	std::filesystem::create_directory(fInputFolder);
	auto device = std::make_unique<FakeInputDevice>(fInputFolder + "/event4");
	ASSERT_TRUE(device->Ready());
	// No serial port answers: the remote is found by the search of the input folder.
	fPorts = fTemp.File("ttyNone");
	fEnvironment = FakeInputDevice::Environment();
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	EXPECT_EQ(device->Grab(), "1");
	auto press = [&](int32_t value) {
		ASSERT_TRUE(device->Write(FakeInputDevice::Key(KEY_PLAYPAUSE, value, 0xc00cd)));
	};
	// Taught as a user holds the key: the press and the device's first two auto-repeats.
	TeachKeyHeldBy(
		[&] {
			press(1);
			press(2);
			press(2);
			press(0);
		},
		{kFirstFunction});

	press(1);
	EXPECT_TRUE(WaitUntil([&] { return Lines(fTemp.File("marks")) == 1; }, kDeadline));
	const KeyCode code = InputFingerprint({BUS_USB, 0x1234, 0x5678}, true, 0xc00cd);
	char shown[64];
	snprintf(shown, sizeof(shown), "Key <%02x,%02x,%02x,%02x,%02x,%02x> (KEY_PLAYPAUSE)", code[0],
		code[1], code[2], code[3], code[4], code[5]);
	ASSERT_TRUE(WaitForStatus(shown));
	press(0);
	ASSERT_TRUE(WaitForStatus("No key is pressed"));

	// Pulled out, and plugged back in on another port: another event number.
	device->Unplug();
	ASSERT_TRUE(WaitForStatus("Searching receiver (IRMAN)"));
	device = std::make_unique<FakeInputDevice>(fInputFolder + "/event7");
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	press(1);
	press(0);
	EXPECT_TRUE(WaitUntil([&] { return Lines(fTemp.File("marks")) == 2; }, kDeadline));
	CloseProgram();
	EXPECT_EQ(Lines(fTemp.File("marks")), 2);
}

TEST_F(ProgramTest, KeysOfALircDaemon_AreTaughtAndRun_AndTheDaemonIsFoundAgainAfterARestart)
{
	const std::string socket = fTemp.File("lircd");
	auto daemon = std::make_unique<FakeLircd>(socket);
	fPorts = "lircd:" + socket;
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	ASSERT_TRUE(daemon->WaitForClients(1, kDeadline));
	const std::string press = "0000000000a55a01 00 KEY_PLAY living-room\n";
	TeachKeyHeldBy(
		[&] {
			daemon->Send(press + "0000000000a55a01 01 KEY_PLAY living-room\n"
				+ "0000000000a55a01 02 KEY_PLAY living-room\n");
		},
		{kFirstFunction, kSecondFunction});

	// Both bindings of the key run, in order.
	daemon->Send(press);
	EXPECT_TRUE(WaitUntil([&] { return Lines(fTemp.File("marks")) == 1; }, kDeadline));
	EXPECT_TRUE(WaitUntil([&] { return Lines(fTemp.File("counts")) == 1; }, kDeadline));
	ASSERT_TRUE(WaitForStatus("No key is pressed"));
	// Another button of the remote is another key.
	daemon->Send("0000000000a55a02 00 KEY_STOP living-room\n");
	ASSERT_TRUE(WaitForStatus("No key is pressed"));
	EXPECT_EQ(Lines(fTemp.File("marks")), 1);

	// Restarted: the program is told of its loss, and connects again once it is back.
	daemon.reset();
	daemon = std::make_unique<FakeLircd>(socket);
	ASSERT_TRUE(daemon->WaitForClients(1, kDeadline));
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	daemon->Send(press);
	EXPECT_TRUE(WaitUntil([&] { return Lines(fTemp.File("marks")) == 2; }, kDeadline));
	EXPECT_EQ(Lines(fTemp.File("marks")), 2);
	CloseProgram();
}

TEST_F(ProgramTest, KeyStorm_WithARepeatingFunction_DoesNotGrowMemory)
{
	const std::string key = "41 42 43 44 45 46";
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	TeachKey(key, {kSecondFunction});
	// Warmed up first, so that what is allocated once is not counted as growth.
	Receiver("hold " + key + " 20 100");
	ASSERT_TRUE(WaitUntil([&] { return Lines(fTemp.File("counts")) == 20; }, kDeadline));
	ASSERT_TRUE(WaitForStatus("No key is pressed"));
	long start = ResidentKb(fProgram->Pid());
	ASSERT_GT(start, 0);

	Receiver("hold " + key + " 200 100");
	ASSERT_TRUE(WaitUntil([&] { return Lines(fTemp.File("counts")) == 220; }, kDeadline));
	ASSERT_TRUE(WaitForStatus("No key is pressed"));
	long end = ResidentKb(fProgram->Pid());
#if defined(__SANITIZE_ADDRESS__)
	// Freed memory waits in the sanitizer's quarantine, so resident memory grows by design; its
	// leak check at exit covers what this would find.
	(void)end;
#else
	EXPECT_LT(end - start, 2048) << start << " kB at the start, " << end << " kB at the end";
#endif
	EXPECT_EQ(Lines(fTemp.File("counts")), 220);
	CloseProgram();
}

TEST_F(ProgramTest, FailedFunctions_SayWhyInTheStatusLineAndOnStandardError)
{
	Receiver("silent");
	WriteConfiguration("MessageReceiver = \"application/x-vnd.Tovaris-Nobody\"\n"
					   "Tab Failures {\n"
					   "\tMissing = Execute \"tovaris-no-such-program --now\"\n"
					   "\tFailing = Execute \"exit 3\"\n"
					   "\tUnknown = Launch \"application/x-vnd.Tovaris-Unknown\"\n"
					   "\tNobody = SendMessage 'PLAY'\n"
					   "}\n");
	fCaptureErrors = true;
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Searching receiver (IRMAN)"));
	struct Case {
		Spot button;
		const char* told;
	};
	const Case cases[] = {
		{kFirstFunction, "\"Missing\": command not found (tovaris-no-such-program)"},
		{kSecondFunction, "\"Failing\" failed (exit status 3)"},
		{kThirdFunction, "No program for \"application/x-vnd.Tovaris-Unknown\""},
		{kFourthFunction, "\"application/x-vnd.Tovaris-Nobody\" is not running"},
	};
	// The window shows before its function page is built: the first button is pressed until
	// the page answers.
	ASSERT_TRUE(WaitUntil(
		[&] {
			Click(kFirstFunction);
			return WaitUntil([&] { return StatusLines().size() > fSeen; }, std::chrono::seconds(1));
		},
		kDeadline));
	for (const Case& each : cases) {
		SCOPED_TRACE(each.told);
		if (each.button.y != kFirstFunction.y)
			Click(each.button);
		ExpectFailureTold(each.told);
	}
	CloseProgram();
}

TEST_F(ProgramTest, FailedCommandOfAKey_StaysInTheStatusLineAfterTheKeyIsReleased)
{
	const std::string key = "61 62 63 64 65 66";
	WriteConfiguration("Tab Keys {\n\tFailing = Execute \"exit 3\"\n}\n");
	fCaptureErrors = true;
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	TeachKey(key, {kFirstFunction});
	Receiver("key " + key);
	ASSERT_TRUE(WaitForStatus("Key <61,62,63,64,65,66>"));
	ExpectFailureTold("\"Failing\" failed (exit status 3)");
	// The release comes and goes; the next event's own text replaces the failure.
	ClickNewAndClear();
	ASSERT_TRUE(WaitForStatus("All cleared (Teached: 0)"));
	// The release, whenever it came, did not replace the failure: the clearing did.
	std::vector<std::string> lines = StatusLines();
	auto failure = std::find(lines.begin(), lines.end(), "\"Failing\" failed (exit status 3)");
	ASSERT_NE(failure, lines.end());
	ASSERT_NE(failure + 1, lines.end());
	EXPECT_EQ(failure[1], "All cleared (Teached: 0)") << testing::PrintToString(lines);
	CloseProgram();
}

TEST_F(ProgramTest, SlowCommand_DoesNotHoldTheWindow_AndAHeldKeyDoesNotStackIt)
{
	const std::string slowKey = "71 72 73 74 75 76";
	const std::string heldKey = "81 82 83 84 85 86";
	const std::string slow = fTemp.File("slow");
	const std::string steps = fTemp.File("steps");
	WriteConfiguration("Tab Keys {\n\tSlow = Execute \"sleep 5; echo slow >> " + slow
		+ "\"\n\tStep = Repeat Execute \"echo start >> " + steps + "; sleep 0.3; echo end >> "
		+ steps + "\"\n}\n");
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	TeachKey(slowKey, {kFirstFunction});
	TeachKey(heldKey, {kSecondFunction}, 1);

	Receiver("key " + slowKey);
	ASSERT_TRUE(WaitForStatus("Key <71,72,73,74,75,76>"));
	// Twenty codes, 100 ms apart, while the slow command sleeps: every one is handled.
	Receiver("hold " + heldKey + " 20 100");
	ASSERT_TRUE(WaitForStatus("Key <81,82,83,84,85,86>"));
	ASSERT_TRUE(WaitForStatus("No key is pressed"));
	EXPECT_FALSE(std::filesystem::exists(slow)) << "the key waited for the slow command";

	// Each run of the repeating command ended before the next began, and the codes that came
	// meanwhile started none.
	ASSERT_TRUE(WaitUntil(
		[&] {
			std::string text = ReadFile(steps);
			return text.size() >= 4 && text.compare(text.size() - 4, 4, "end\n") == 0;
		},
		kDeadline));
	std::vector<std::string> lines;
	std::istringstream in(ReadFile(steps));
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	ASSERT_GE(lines.size(), 2u);
	for (size_t i = 0; i < lines.size(); i++)
		EXPECT_EQ(lines[i], i % 2 == 0 ? "start" : "end") << i;
	EXPECT_LT(lines.size() / 2, 20u);
	EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(slow); }, kDeadline));
	CloseProgram();
}

TEST_F(ProgramTest, OutOfDescriptors_SlowCommandsAreRefused_AndKeysAreStillShown)
{
	// Far longer than the deadline: a window that waited for one would miss it.
	WriteConfiguration("Tab Keys {\n\tSlow = Execute \"sleep 600\"\n}\n");
	fWrapper = {"prlimit", "--nofile=128", "--"};
	fOwnProcessGroup = true;
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	ASSERT_TRUE(X("xdotool mousemove --window " + fWindow + " " + std::to_string(kFirstFunction.x)
		+ " " + std::to_string(kFirstFunction.y) + " click --repeat 200 --delay 5 1"));
	EXPECT_TRUE(WaitForStatus("Could not start \"Slow\": too many open files"))
		<< testing::PrintToString(StatusLines());
	Receiver("key 11 12 13 14 15 16");
	EXPECT_TRUE(WaitForStatus("Key <11,12,13,14,15,16>"));
	ASSERT_TRUE(WaitForStatus("No key is pressed"));
}

TEST_F(ProgramTest, RefusedSocketFolder_IsToldOnStandardError_AndTheProgramStillRuns)
{
	Receiver("silent");
	// Open to others: whoever could write there could stand in for the program.
	std::string folder = fTemp.Path() + "/run/tovaris";
	std::filesystem::create_directory(folder);
	std::filesystem::permissions(folder,
		std::filesystem::perms::owner_all | std::filesystem::perms::group_read
			| std::filesystem::perms::group_exec | std::filesystem::perms::others_read
			| std::filesystem::perms::others_exec);
	fCaptureErrors = true;
	StartProgram();
	EXPECT_TRUE(fProgram->WaitForError("tovaris: cannot use the socket folder " + folder
			+ " (Permission denied): another start will not find "
			  "this one\n",
		kDeadline))
		<< fProgram->Error();
	CloseProgram();
}

TEST_F(ProgramTest, BrokenConfiguration_SaysCouldNotReadWithTheReadersError)
{
	Receiver("silent");
	WriteConfiguration("Tab Keys {\n\tMark = Execute\n");
	fCaptureErrors = true;
	StartProgram();
	ExpectFailureTold("Could not read \"Keys.zepc\"");
	EXPECT_NE(fProgram->Error().find("Error at line "), std::string::npos) << fProgram->Error();
	CloseProgram();
}

// The user's configurations are listed with the shipped ones, by name as people read it; the
// user's file of a shipped one's name takes its place; the first by name is selected at start.
TEST_F(ProgramTest, UserAndShippedConfigurations_AreSortedByName_AndTheUsersHideTheShipped)
{
	Receiver("silent");
	const std::string app = fTemp.Path() + "/app/Configurations/";
	std::filesystem::create_directories(UserConfigurations());
	std::ofstream(app + "beta 10.zepc") << MarkingConfiguration(fTemp.File("beta10"));
	std::ofstream(app + "Beta 9.zepc") << MarkingConfiguration(fTemp.File("beta9"));
	std::ofstream(UserConfigurations() + "/Keys.zepc")
		<< MarkingConfiguration(fTemp.File("user-keys"));
	std::ofstream(UserConfigurations() + "/Álpha.zepc")
		<< MarkingConfiguration(fTemp.File("alpha"));
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Searching receiver (IRMAN)"));
	// Selected at start: Álpha, before the B's whatever its accent.
	EXPECT_TRUE(RunFirstFunctionOfRow(-1, fTemp.File("alpha")));
	// Then Beta 9, beta 10 (numbers by value, case aside) and the user's Keys.
	EXPECT_TRUE(RunFirstFunctionOfRow(1, fTemp.File("beta9")));
	EXPECT_TRUE(RunFirstFunctionOfRow(2, fTemp.File("beta10")));
	EXPECT_TRUE(RunFirstFunctionOfRow(3, fTemp.File("user-keys")));
	EXPECT_EQ(Lines(fTemp.File("marks")), 0);
	CloseProgram();
}

// The folders are watched: a configuration edited, added or removed while the program runs shows
// without a restart, and the selected one's tabs follow its file.
TEST_F(ProgramTest, ConfigurationsEditedAddedAndRemovedWhileRunning_ShowAtOnce)
{
	Receiver("silent");
	fCaptureErrors = true;
	const std::string keys = fTemp.Path() + "/app/Configurations/Keys.zepc";
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Searching receiver (IRMAN)"));
	// The selected one breaks: its error page, as at a start.
	auto edited = std::chrono::steady_clock::now();
	std::ofstream(keys) << "Tab Keys {\n\tMark = Execute\n";
	ExpectFailureTold("Could not read \"Keys.zepc\"");
	auto shown = std::chrono::steady_clock::now();
	RecordProperty("broken_shown_ms",
		(int)std::chrono::duration_cast<std::chrono::milliseconds>(shown - edited).count());
	// Mended, with another command: its page is built again from the new text.
	std::ofstream(keys) << MarkingConfiguration(fTemp.File("edited"));
	EXPECT_TRUE(RunFirstFunctionOfRow(0, fTemp.File("edited")));

	// Added before it in the user's folder: the selection stays on Keys, now the second row.
	std::filesystem::create_directories(UserConfigurations());
	std::string added = UserConfigurations() + "/Added.zepc";
	std::ofstream(added + ".part") << MarkingConfiguration(fTemp.File("added"));
	ASSERT_EQ(rename((added + ".part").c_str(), added.c_str()), 0);
	EXPECT_TRUE(RunFirstFunctionOfRow(0, fTemp.File("added")));
	EXPECT_TRUE(RunFirstFunctionOfRow(1, fTemp.File("edited")));

	// Removed: its row goes, and the first row is Keys again.
	ASSERT_TRUE(RunFirstFunctionOfRow(0, fTemp.File("added")));
	ASSERT_EQ(unlink(added.c_str()), 0);
	EXPECT_TRUE(RunFirstFunctionOfRow(0, fTemp.File("edited")));
	CloseProgram();
}

// Installed for everyone, the application folder is not the user's to write: Save as puts the
// new setting into the user's folder, Save of a shipped setting writes the user's own copy (which
// the list then shows in its place), and Delete of a shipped one says it cannot.
TEST_F(ProgramTest, ReadOnlyApplicationFolder_SavesGoToTheUsersFolder_AndShippedOnesStay)
{
	if (RunToEnd({"unshare", "--mount", "--propagation", "private", "true"}).status != 0)
		GTEST_SKIP() << "no private mount namespace here (needs root or the right to unshare)";
	const std::string key = "21 22 23 24 25 26";
	std::filesystem::create_directory(Settings());
	const std::string bytes("\x03\x0cZEPs002\0\0\0\0\0", 14);
	std::ofstream(Settings() + "/Shipped.zeps") << bytes;
	fReadOnlyApplication = true;
	fCaptureErrors = true;
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	TeachKey(key, {kFirstFunction});

	SaveAs("Evening");
	ASSERT_TRUE(WaitForStatus("Saved (Teached: 1)")) << testing::PrintToString(StatusLines());
	EXPECT_GT(ReadFile(UserSettings() + "/Evening.zeps").size(), bytes.size());
	EXPECT_EQ(FolderEntries(Settings()), std::set<std::string>{"Shipped.zeps"});

	// The list: Evening (the user's), Shipped.
	const Spot shipped = {kFirstSetting.x, kFirstSetting.y + kRowHeight};
	Click(shipped);
	Click(kDelete);
	ExpectFailureTold("Cannot delete \"Shipped\": it came with the program");
	EXPECT_EQ(ReadFile(Settings() + "/Shipped.zeps"), bytes);

	Click(shipped);
	Click(kSave);
	ASSERT_TRUE(WaitForStatus("Saved (Teached: 1)")) << testing::PrintToString(StatusLines());
	EXPECT_EQ(ReadFile(Settings() + "/Shipped.zeps"), bytes);
	EXPECT_EQ(ReadFile(UserSettings() + "/Shipped.zeps"),
		ReadFile(UserSettings() + "/Evening.zeps"));

	// The user's copy is the one listed now, and the user's to delete.
	ASSERT_TRUE(WaitUntil(
		[&] {
			Click(shipped);
			Click(kDelete);
			return WaitUntil(
				[&] { return !std::filesystem::exists(UserSettings() + "/Shipped.zeps"); },
				std::chrono::milliseconds(300));
		},
		kDeadline));
	EXPECT_TRUE(WaitForStatus("Deleted \"Shipped\""));
	EXPECT_EQ(ReadFile(Settings() + "/Shipped.zeps"), bytes);
	PressAndExpectMarks(key, 1);
	CloseProgram();
}

// A folder and its files as a system-wide install leaves them to a user: nobody may change them
// while this lives. Read-only, and for root (who writes anything) immutable as well, where the
// file system allows it.
class ReadOnlyFolder {
public:
	explicit ReadOnlyFolder(const std::string& path)
	{
		using std::filesystem::perms;
		for (const auto& entry : std::filesystem::directory_iterator(path))
			fPaths.push_back(entry.path().string());
		fPaths.push_back(path);
		for (const std::string& each : fPaths) {
			bool folder = std::filesystem::is_directory(each);
			std::filesystem::permissions(each,
				folder ? perms::owner_read | perms::owner_exec : perms::owner_read);
		}
		if (geteuid() == 0) {
			fImmutable = true;
			for (const std::string& each : fPaths)
				fImmutable = fImmutable && RunCommand("chattr +i '" + each + "'", "", nullptr) == 0;
		}
	}
	~ReadOnlyFolder()
	{
		for (const std::string& each : fPaths) {
			if (geteuid() == 0)
				RunCommand("chattr -i '" + each + "' 2>/dev/null", "", nullptr);
			std::filesystem::permissions(each, std::filesystem::perms::owner_all);
		}
	}
	bool Holds() const { return geteuid() != 0 || fImmutable; }

private:
	std::vector<std::string> fPaths;
	bool fImmutable = false;
};

TEST_F(ProgramTest, ReadOnlySettingsFolder_SaveWritesACopyInTheUsersFolder_AndTheFileIsKept)
{
	const std::string key = "51 52 53 54 55 56";
	std::filesystem::create_directory(Settings());
	const std::string kept = Settings() + "/Kept.zeps";
	const std::string bytes("\x03\x0cZEPs002\0\0\0\0\0", 14);
	std::ofstream(kept) << bytes;
	ReadOnlyFolder readOnly(Settings());
	if (!readOnly.Holds())
		GTEST_SKIP() << "root writes into a read-only folder, and this file system has no chattr";
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	TeachKey(key, {kFirstFunction});
	Click(kFirstSetting);
	Click(kSave);
	ASSERT_TRUE(WaitForStatus("Saved (Teached: 1)")) << testing::PrintToString(StatusLines());
	EXPECT_EQ(ReadFile(kept), bytes);
	std::string copy = ReadFile(UserSettings() + "/Kept.zeps");
	EXPECT_GT(copy.size(), bytes.size());
	PressAndExpectMarks(key, 1);
	CloseProgram();
}

TEST_F(ProgramTest, ExecutedCommand_SeesOnlyTheStandardDescriptors)
{
	const std::string key = "0a 0b 0c 0d 0e 0f";
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	TeachKey(key, {kThirdFunction});
	Receiver("key " + key);
	std::string pidFile = fTemp.File("pid");
	ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(pidFile); }, kDeadline));
	pid_t command = std::stoi(ReadFile(pidFile));
	std::string folder = "/proc/" + std::to_string(command) + "/fd";
	std::set<std::string> descriptors = FolderEntries(folder);
	std::string open;
	for (const std::string& entry : descriptors) {
		std::error_code ignored;
		open += entry + " -> "
			+ std::filesystem::read_symlink(folder + "/" + entry, ignored).string() + "\n";
	}
	EXPECT_EQ(descriptors, (std::set<std::string>{"0", "1", "2"})) << open;
	kill(command, SIGTERM);
	// The command the test ended is a command that failed, and the window says so.
	ASSERT_TRUE(WaitForStatus("\"Descriptors\" failed (killed by signal 15)"));
	CloseProgram();
}

// A second start shows the first one's window and ends; the first keeps the receiver.
TEST_F(ProgramTest, SecondStart_ShowsTheFirstsWindow_AndLeavesItTheReceiver)
{
	const std::string key = "41 42 43 44 45 46";
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	TeachKey(key, {kFirstFunction});
	std::string probes;
	Receiver("probes", &probes);
	// Without a window manager, a window unmapped by someone else is a minimized one.
	ASSERT_TRUE(X("xdotool windowunmap --sync " + fWindow));

	// A minimized start (the one at login) leaves it minimized; a plain one shows it.
	tovaris_test::ChildRun quiet = tovaris_test::RunToEnd(ProgramCommand({"--minimized"}),
		ProgramOptions(), std::chrono::duration_cast<std::chrono::milliseconds>(kDeadline));
	EXPECT_EQ(quiet.status, 0) << quiet.err;
	// Standard error may carry a sanitizer's summary, never a word of the program's.
	EXPECT_EQ(quiet.out, "");
	EXPECT_EQ(quiet.err.find("tovaris"), std::string::npos) << quiet.err;
	EXPECT_FALSE(Mapped());
	tovaris_test::ChildRun second = tovaris_test::RunToEnd(ProgramCommand({}), ProgramOptions(),
		std::chrono::duration_cast<std::chrono::milliseconds>(kDeadline));
	EXPECT_EQ(second.status, 0) << second.err;
	EXPECT_EQ(second.out, "");
	EXPECT_EQ(second.err.find("tovaris"), std::string::npos) << second.err;
	EXPECT_TRUE(WaitUntil([&] { return Mapped(); }, kDeadline));
	std::string active;
	ASSERT_TRUE(X("xdotool search --onlyvisible --name '^Tovaris  by'", &active));
	EXPECT_EQ(active, fWindow);
	// Only the first ever probed the receiver, and its keys still reach the first.
	std::string probesAfter;
	Receiver("probes", &probesAfter);
	EXPECT_EQ(probesAfter, probes);
	PressAndExpectMarks(key, 1);
	CloseProgram();
}

// Starts at once (a double click on the launcher): one program runs, the others show its window
// and end, and none fights it for the receiver.
TEST_F(ProgramTest, StartsAtOnce_LeaveOneProgramRunning)
{
	ChildOptions options = ProgramOptions();
	options.output = tovaris_test::ChildStream::Discard;
	std::vector<std::unique_ptr<ChildProcess>> starts;
	for (int i = 0; i < 3; i++)
		starts.push_back(std::make_unique<ChildProcess>(ProgramCommand({}), options));
	ASSERT_TRUE(WaitUntil(
		[&] {
			int ended = 0;
			for (auto& start : starts)
				ended += start->WaitForExit(std::chrono::milliseconds(0))
						!= ChildProcess::kStillRunning
					? 1
					: 0;
			return ended == 2;
		},
		kDeadline));
	for (auto& start : starts) {
		int status = start->WaitForExit(std::chrono::milliseconds(0));
		if (status == ChildProcess::kStillRunning) {
			fProgram = std::move(start);
			continue;
		}
		EXPECT_EQ(status, 0) << start->Error();
		EXPECT_EQ(start->Error().find("tovaris"), std::string::npos) << start->Error();
	}
	ASSERT_NE(fProgram, nullptr);
	ASSERT_TRUE(
		WaitUntil([&] { return X("xdotool search --onlyvisible --name '^Tovaris  by'", &fWindow); },
			kDeadline));
	std::string windows;
	RunCommand("xdotool search --name '^Tovaris  by'", fX.Display(), &windows);
	EXPECT_EQ(std::count(windows.begin(), windows.end(), '\n'), 1) << windows;
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	EXPECT_EQ(fProgram->Error().find("not reachable"), std::string::npos) << fProgram->Error();
	CloseProgram();
}

// --minimized starts with the window unmapped, whatever the startup file says; a start without
// it shows the window again.
TEST_F(ProgramTest, MinimizedOption_StartsUnmapped)
{
	StartProgram(false, {"--minimized"});
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	EXPECT_FALSE(Mapped());
	CloseProgram();
	EXPECT_EQ(ReadFile(fTemp.Path() + "/config/ZEP_Startup.settings").back(), '\x01');

	// The startup file says minimized; shown by a second start, it is closed shown.
	fSeen = StatusLines().size();
	StartProgram(false);
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	EXPECT_FALSE(Mapped());
	tovaris_test::ChildRun second = tovaris_test::RunToEnd(ProgramCommand({}), ProgramOptions(),
		std::chrono::duration_cast<std::chrono::milliseconds>(kDeadline));
	EXPECT_EQ(second.status, 0) << second.err;
	EXPECT_TRUE(WaitUntil([&] { return Mapped(); }, kDeadline));
	CloseProgram();
	EXPECT_EQ(ReadFile(fTemp.Path() + "/config/ZEP_Startup.settings").back(), '\x00');
}

// Ctrl+A opens the About alert and Ctrl+Q quits, as Alt+A and Alt+Q do; the startup file is
// written on the way out.
TEST_F(ProgramTest, CtrlA_OpensAbout_AndCtrlQ_Quits)
{
	auto shownWindows = [&] {
		std::string windows;
		RunCommand("xdotool search --onlyvisible --name '.*'", fX.Display(), &windows);
		return std::count(windows.begin(), windows.end(), '\n');
	};
	for (std::string modifier : {"ctrl", "alt"}) {
		SCOPED_TRACE(modifier);
		std::filesystem::remove(fTemp.Path() + "/config/ZEP_Startup.settings");
		StartProgram();
		ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
		// Without a window manager the keyboard follows the pointer.
		ASSERT_TRUE(X("xdotool mousemove --window " + fWindow + " 300 300"));
		// The root window and the main window; the alert makes a third.
		long before = shownWindows();
		ASSERT_TRUE(X("xdotool key " + modifier + "+a"));
		EXPECT_TRUE(WaitUntil([&] { return shownWindows() == before + 1; }, kDeadline));
		ASSERT_TRUE(X("xdotool mousemove --window " + fWindow + " 300 300"));
		ASSERT_TRUE(X("xdotool key " + modifier + "+q"));
		EXPECT_EQ(fProgram->WaitForExit(kDeadline), 0);
		fProgram.reset();
		EXPECT_TRUE(std::filesystem::exists(fTemp.Path() + "/config/ZEP_Startup.settings"));
	}
}

// A volume key held for two seconds, through tovaris-volume to a PulseAudio of the test's own:
// every code of the hold is one step of the real volume, none lost and none doubled.
TEST_F(ProgramTest, HeldVolumeKey_StepsTheRealVolumeOncePerCode)
{
	ChildOptions sound;
	std::filesystem::create_directories(fTemp.Path() + "/home/.config/pulse");
	// pactl must never start a server of its own in place of the test's.
	std::ofstream(fTemp.Path() + "/home/.config/pulse/client.conf") << "autospawn = no\n";
	// The user's XDG_CONFIG_HOME would hide that client.conf and take the server's cookie.
	sound.environment = {"XDG_RUNTIME_DIR=" + fTemp.Path() + "/run",
		"HOME=" + fTemp.Path() + "/home", "XDG_CONFIG_HOME=" + fTemp.Path() + "/home/.config"};
	ChildOptions quiet = sound;
	quiet.output = tovaris_test::ChildStream::Discard;
	quiet.error = tovaris_test::ChildStream::Discard;
	ChildProcess pulse({"pulseaudio", "--daemonize=no", "-n", "--load=module-null-sink",
						   "--load=module-native-protocol-unix", "--exit-idle-time=-1"},
		quiet);
	auto pactl = [&](const std::vector<std::string>& arguments) {
		std::vector<std::string> command{"pactl"};
		command.insert(command.end(), arguments.begin(), arguments.end());
		return tovaris_test::RunToEnd(command, sound, kDeadline).out;
	};
	ASSERT_TRUE(
		WaitUntil([&] { return pactl({"info"}).find("Default Sink: null") != std::string::npos; },
			kDeadline));
	ChildProcess bridge({BinaryPath("tovaris-volume")}, quiet);
	ASSERT_TRUE(WaitUntil(
		[&] {
			return std::filesystem::exists(
				fTemp.Path() + "/run/tovaris/application%2fx-vnd.tovaris-volume");
		},
		kDeadline));
	std::ofstream(fTemp.Path() + "/app/Configurations/Keys.zepc")
		<< "MessageReceiver = \"application/x-vnd.Tovaris-Volume\"\n"
		   "Tab Volume {\n"
		   "\tLouder = Repeat SendMessage 'BSET' Specifier {\"Volume\"} AddInt32 \"data\" 1\n"
		   "}\n";
	auto volume = [&] {
		// "Volume: front-left: 13107 / 20% / ..."
		std::string text = pactl({"get-sink-volume", "@DEFAULT_SINK@"});
		size_t at = text.find("front-left: ");
		return at == std::string::npos ? -1L : std::stol(text.substr(at + 12));
	};
	pactl({"set-sink-volume", "@DEFAULT_SINK@", "20%"});
	long start = volume();
	ASSERT_GT(start, 0);

	const std::string key = "51 52 53 54 55 56";
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	TeachKey(key, {kFirstFunction});
	EXPECT_EQ(volume(), start);
	// Twenty codes 100 ms apart: two seconds of a held key.
	Receiver("hold " + key + " 20 100");
	ASSERT_TRUE(WaitForStatus("No key is pressed"));
	// 1 % of the server's 100 % (65536) is 655 of its units.
	long expected = start + 20 * 655;
	EXPECT_TRUE(WaitUntil([&] { return volume() == expected; }, kDeadline)) << volume();
	EXPECT_EQ(volume(), expected);
	CloseProgram();
}

TEST(ShippedConfigurationsTest, EveryOneReadsWithoutError)
{
	int checked = 0;
	for (const auto& entry : std::filesystem::directory_iterator(TOVARIS_CONFIGURATIONS)) {
		if (entry.path().extension() != ".zepc")
			continue;
		SCOPED_TRACE(entry.path().string());
		tovaris_test::ChildRun run = tovaris_test::RunToEnd(
			{BinaryPath("tovaris-config"), "check", entry.path().string()});
		EXPECT_EQ(run.status, 0) << run.out << run.err;
		EXPECT_EQ(run.err, "");
		checked++;
	}
	// The two examples and the desktop ones: media player, sound, desktop, launching.
	EXPECT_GE(checked, 6);
}

// A desktop that says 192 dots per inch (Xft.dpi, as desktops set it with xrdb) gets the window
// at twice its size in points, drawn at that scale, where a click at twice a control's points
// lands on that control.
TEST_F(ProgramTest, XftDpi192_GivesAWindowTwiceAsLarge_WhereClicksLandOnTheSameControls)
{
	ASSERT_TRUE(X("echo 'Xft.dpi: 192' | xrdb -merge"));
	StartProgram();
	std::string info;
	RunCommand("xwininfo -id " + fWindow, fX.Display(), &info);
	// 601 by 421 pixels at scale 1.
	EXPECT_NE(info.find("Width: 1202"), std::string::npos) << info;
	EXPECT_NE(info.find("Height: 842"), std::string::npos) << info;
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	Click(Spot{kTeach.x * 2, kTeach.y * 2});
	EXPECT_TRUE(WaitForStatus("TEACH MODE! (Teached: 0)"));
	CloseProgram();
}

} // namespace

// A key of the remote, taught to "Play or pause" of the shipped Media player configuration
// without touching Auto launch (the configuration's DefaultAutoStart ticks it), toggles a real
// player on a session bus of the test's own: its first press starts the bridge through the
// bridge's desktop entry.
TEST_F(ProgramTest, AKeyTaughtToPlayOrPause_TogglesARealPlayer_ThroughTheBridgeByAutoLaunch)
{
	tovaris_test::SessionBus bus;
	ASSERT_TRUE(bus.Started());
	std::string app = fTemp.Path() + "/app";
	std::filesystem::remove(app + "/Configurations/Keys.zepc");
	std::filesystem::copy_file(std::string(TOVARIS_CONFIGURATIONS) + "/Media player.zepc",
		app + "/Configurations/Media player.zepc");
	UseBridgeOn(bus, "tovaris-mpris.desktop");

	std::vector<std::string> command = tovaris_test::MpvCommand(fTemp.Path());
	ASSERT_FALSE(command.empty()) << "mpv or mpv-mpris is not installed";
	ChildOptions quiet;
	quiet.output = tovaris_test::ChildStream::Discard;
	quiet.error = tovaris_test::ChildStream::Discard;
	ChildProcess mpv(command, quiet);
	sd_bus* client = bus.Connect();
	ASSERT_NE(client, nullptr);
	auto status = [&] {
		char* value = nullptr;
		if (sd_bus_get_property_string(client, "org.mpris.MediaPlayer2.mpv",
				"/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Player", "PlaybackStatus",
				nullptr, &value)
			< 0)
			return std::string("(none)");
		std::string text = value;
		free(value);
		return text;
	};
	ASSERT_TRUE(WaitUntil([&] { return status() == "Paused"; }, kDeadline)) << status();

	const std::string key = "0a 0b 0c 0d 0e 0f";
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	TeachKey(key, {kFirstFunction});
	for (const char* wanted : {"Playing", "Paused"}) {
		Receiver("key " + key);
		EXPECT_TRUE(WaitUntil([&] { return status() == wanted; }, kDeadline)) << status();
		ASSERT_TRUE(WaitForStatus("No key is pressed"));
	}

	// The bridge is the program's child: it is ended here, by its process id on the bus.
	pid_t bridge = -1;
	sd_bus_message* reply = nullptr;
	ASSERT_GE(sd_bus_call_method(client, "org.freedesktop.DBus", "/org/freedesktop/DBus",
				  "org.freedesktop.DBus", "ListNames", nullptr, &reply, ""),
		0);
	std::vector<std::string> names;
	const char* name = nullptr;
	sd_bus_message_enter_container(reply, 'a', "s");
	while (sd_bus_message_read(reply, "s", &name) > 0)
		names.push_back(name);
	sd_bus_message_unref(reply);
	for (const std::string& unique : names) {
		uint32_t pid = 0;
		if (unique[0] != ':'
			|| sd_bus_call_method(client, "org.freedesktop.DBus", "/org/freedesktop/DBus",
				   "org.freedesktop.DBus", "GetConnectionUnixProcessID", nullptr, &reply, "s",
				   unique.c_str())
				< 0)
			continue;
		sd_bus_message_read(reply, "u", &pid);
		sd_bus_message_unref(reply);
		if (ProcFile(pid, "comm") == "tovaris-mpris\n")
			bridge = pid;
	}
	sd_bus_unref(client);
	ASSERT_GT(bridge, 0) << "the bridge was not started";
	kill(bridge, SIGTERM);
	EXPECT_TRUE(WaitUntil(
		[&] {
			std::string stat = ProcFile(bridge, "stat");
			return stat.empty() || stat.find(") Z ") != std::string::npos;
		},
		kDeadline));
	CloseProgram();
}

// A failure while the window is away is told on the desktop: once per function however often it
// fails meanwhile, and not while the window is the active one. Notifications come in the order
// they are sent, so one that comes after shows that none came before it. The bus library is
// loaded for the first one, not before.
TEST_F(ProgramTest, FailureWhileTheWindowIsAway_IsANotificationOncePerFunction_NoneWhileActive)
{
	tovaris_test::SessionBus bus;
	ASSERT_TRUE(bus.Started());
	tovaris_test::FakeNotificationServer server(bus);
	ASSERT_TRUE(server.Ready());
	StartWithFailingKeys(bus.Address());
	auto busLibraryLoaded = [&] {
		return ProcFile(fProgram->Pid(), "maps").find("/libsystemd.so") != std::string::npos;
	};

	// Active: the focus, then a click on the function, reach the window in that order.
	ASSERT_TRUE(X("xdotool windowfocus --sync " + fWindow));
	Click(kFirstFunction);
	ExpectFailureTold(kFailingText);
	EXPECT_FALSE(busLibraryLoaded());

	MinimizeWindow();
	auto first = std::chrono::steady_clock::now();
	Receiver(std::string("key ") + kAlsoFailingKey);
	ExpectFailureTold(kAlsoFailingText);
	ASSERT_TRUE(server.WaitForCalls(1));
	EXPECT_TRUE(busLibraryLoaded());
	Receiver(std::string("key ") + kAlsoFailingKey2);
	EXPECT_TRUE(WaitUntil([&] { return StatusCount(kAlsoFailingText) >= 2; }, kDeadline))
		<< testing::PrintToString(StatusLines());
	bool withinQuietTime = std::chrono::steady_clock::now() - first < std::chrono::seconds(4);
	Receiver(std::string("key ") + kFailingKey);
	ASSERT_TRUE(server.WaitForCalls(2));

	std::vector<tovaris_test::Notification> calls = server.Calls();
	if (withinQuietTime) {
		ASSERT_EQ(calls.size(), 2u);
	}
	EXPECT_EQ(calls[0].appName, "Tovaris");
	EXPECT_EQ(calls[0].icon, "tovaris");
	EXPECT_EQ(calls[0].summary, "Also failing");
	EXPECT_EQ(calls[0].body, kAlsoFailingText);
	EXPECT_EQ(calls[0].replacesId, 0u);
	EXPECT_EQ(calls[0].expireTimeout, -1);
	EXPECT_EQ(calls.back().summary, "Failing");
	EXPECT_EQ(calls.back().body, kFailingText);
	CloseProgram();
}

// Turned off, no failure reaches the desktop; turned on again, the next start tells them. The
// choice is kept in the program's own settings file, the startup file untouched.
TEST_F(ProgramTest, NotificationsOff_TellNothing_AndOnAgain_TellFromTheNextStart)
{
	tovaris_test::SessionBus bus;
	ASSERT_TRUE(bus.Started());
	tovaris_test::FakeNotificationServer server(bus);
	ASSERT_TRUE(server.Ready());
	std::string conf = fTemp.Path() + "/config/tovaris/tovaris.conf";
	tovaris_test::ChildRun off = RunToEnd(ProgramCommand({"--notifications", "off"}),
		ProgramOptions(), std::chrono::duration_cast<std::chrono::milliseconds>(kDeadline));
	ASSERT_EQ(off.status, 0) << off.err;
	EXPECT_EQ(ReadFile(conf), "notifications=off\n");
	EXPECT_FALSE(std::filesystem::exists(fTemp.Path() + "/config/ZEP_Startup.settings"));

	StartWithFailingKeys(bus.Address());
	MinimizeWindow();
	Receiver(std::string("key ") + kFailingKey);
	ExpectFailureTold(kFailingText);
	CloseProgram();

	tovaris_test::ChildRun on = RunToEnd(ProgramCommand({"--notifications=on"}), ProgramOptions(),
		std::chrono::duration_cast<std::chrono::milliseconds>(kDeadline));
	ASSERT_EQ(on.status, 0) << on.err;
	EXPECT_EQ(ReadFile(conf), "notifications=on\n");
	fSeen = StatusLines().size();
	StartProgram(false);
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	Receiver(std::string("key ") + kFailingKey);
	ExpectFailureTold(kFailingText);
	// The first program's exit sent what it had; so only this one's can be here.
	ASSERT_TRUE(server.WaitForCalls(1));
	EXPECT_EQ(server.Calls().size(), 1u);
	EXPECT_EQ(server.Calls()[0].summary, "Failing");
	CloseProgram();
}

// A session bus with no notification server, and none at all: the failures show in the status
// line as ever, one after the other, and the program answers and ends as usual.
TEST_F(ProgramTest, WithoutANotificationServer_FailuresStillShowInTheStatusLine)
{
	tovaris_test::SessionBus bus;
	ASSERT_TRUE(bus.Started());
	const std::string addresses[] = {bus.Address(), "unix:path=" + fTemp.File("no-bus")};
	for (const std::string& address : addresses) {
		SCOPED_TRACE(address);
		fSeen = StatusLines().size();
		StartWithFailingKeys(address);
		MinimizeWindow();
		Receiver(std::string("key ") + kFailingKey);
		ExpectFailureTold(kFailingText);
		Receiver(std::string("key ") + kAlsoFailingKey);
		ExpectFailureTold(kAlsoFailingText);
		CloseProgram();
		// The next start teaches its keys afresh.
		std::filesystem::remove(fTemp.Path() + "/config/ZEP_Startup.settings");
	}
}

// A bridge's refusal, read from its answer: the status line and standard error name the function
// and the bridge's reason, once for a held key however many codes it sends.
TEST_F(ProgramTest, TargetsRefusal_ShowsInTheStatusLine_OnceForAHeldKey)
{
	tovaris_test::SessionBus bus;
	ASSERT_TRUE(bus.Started());
	UseBridgeOn(bus, "tovaris-mpris.desktop");
	WriteConfiguration("MessageReceiver = \"application/x-vnd.Tovaris-MPRIS\"\n"
					   "Tab Playback {\n"
					   "\tPlay or pause = SendMessage 'PLPS'\n"
					   "\tLouder = Repeat SendMessage 'BSET' Specifier {\"Volume\"} AddInt32 "
					   "\"data\" 5\n"
					   "}\n");
	fCaptureErrors = true;
	StartProgram();
	ASSERT_TRUE(WaitForStatus("Ir receiver found!"));
	Click(kAutoLaunch);
	const std::string play = "0a 0b 0c 0d 0e 0f";
	const std::string louder = "1a 1b 1c 1d 1e 1f";
	TeachKey(play, {kFirstFunction});
	TeachKey(louder, {kSecondFunction}, 1);

	Receiver("key " + play);
	ExpectFailureTold("\"Play or pause\": no media player on the session bus");

	const std::string told = "\"Louder\": no media player on the session bus";
	Receiver("hold " + louder + " 20 100");
	EXPECT_TRUE(fProgram->WaitForError(told + "\n", kDeadline)) << fProgram->Error();
	ASSERT_TRUE(WaitForStatus("No key is pressed"));
	// Pressed again later, the key tells it again.
	size_t seen = StatusLines().size();
	Receiver("key " + louder);
	EXPECT_TRUE(WaitUntil(
		[&] {
			std::vector<std::string> lines = StatusLines();
			return std::find(lines.begin() + std::min(seen, lines.size()), lines.end(), told)
				!= lines.end();
		},
		kDeadline));
	std::string output;
	ASSERT_EQ(
		RunCommand(BinaryPath("interface-send-wm-delete") + " " + fWindow, fX.Display(), &output),
		0)
		<< output;
	EXPECT_EQ(fProgram->WaitForExit(kDeadline), 0);
	std::string errors = fProgram->Error();
	size_t count = 0;
	for (size_t at = errors.find(told); at != std::string::npos; at = errors.find(told, at + 1))
		count++;
	EXPECT_EQ(count, 2u) << errors;
	// The bridge ends with the bus.
}
