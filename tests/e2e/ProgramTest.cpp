#include <XvfbServer.h>

#include <ChildProcess.h>
#include <TestSupport.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using interface_test::RunCommand;
using tovaris_test::BinaryPath;
using tovaris_test::ChildOptions;
using tovaris_test::ChildProcess;
using tovaris_test::ReadFile;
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
const Spot kNew = {122, 394};
const Spot kFirstFunction = {250, 74};
const Spot kSecondFunction = {250, 98};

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
			<< fTemp.File("counts") << "\"\n}\n";

		ChildOptions options;
		options.keepInputOpen = true;
		fReceiver = std::make_unique<ChildProcess>(
			std::vector<std::string>{BinaryPath("tovaris-virtual-receiver")}, options);
		ASSERT_TRUE(fReceiver->ReadOutputLine(&fDevice));
	}

	void TearDown() override
	{
		if (fProgram != nullptr)
			fProgram->Signal(SIGKILL);
	}

	// A command for the virtual receiver, waited for until it is acknowledged.
	void Receiver(const std::string& command)
	{
		ASSERT_TRUE(fReceiver->WriteInput(command + "\n"));
		std::string reply;
		ASSERT_TRUE(fReceiver->ReadOutputLine(&reply, kDeadline));
		ASSERT_EQ(reply.substr(0, 2), "ok") << reply;
	}

	void StartProgram()
	{
		ChildOptions options;
		options.environment = {"DISPLAY=" + fX.Display(),
			"XDG_CONFIG_HOME=" + fTemp.Path() + "/config",
			"XDG_RUNTIME_DIR=" + fTemp.Path() + "/run", "TOVARIS_SERIAL_PORTS=" + fDevice,
			"TOVARIS_STATUS_LOG=" + fTemp.File("status")};
		options.output = tovaris_test::ChildStream::Discard;
		options.error = tovaris_test::ChildStream::Inherit;
		fProgram = std::make_unique<ChildProcess>(
			std::vector<std::string>{fTemp.Path() + "/app/tovaris"}, options);
		ASSERT_TRUE(WaitUntil(
			[&] { return X("xdotool search --onlyvisible --name '^Tovaris  by'", &fWindow); },
			kDeadline));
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

	bool PopupShown() { return X("xdotool search --onlyvisible --name '^Press a key'"); }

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

} // namespace
