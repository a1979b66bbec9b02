// The program's command line, run as a user runs it: the usage, the version, refused options, a
// start without a display, and the entry that starts it at login.
#include <ChildProcess.h>
#include <TestSupport.h>
#include <Version.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using tovaris_test::BinaryPath;
using tovaris_test::ChildOptions;
using tovaris_test::ChildProcess;
using tovaris_test::ChildRun;
using tovaris_test::ReadFile;
using tovaris_test::RunToEnd;
using tovaris_test::TempDir;

namespace fs = std::filesystem;

namespace {

const std::chrono::seconds kDeadline(30);

ChildRun RunProgram(const std::vector<std::string>& argv, std::vector<std::string> environment = {})
{
	ChildOptions options;
	options.environment = std::move(environment);
	return RunToEnd(argv, options, kDeadline);
}

bool Has(const std::string& text, const std::string& part)
{
	return text.find(part) != std::string::npos;
}

TEST(CommandLineTest, HelpVersionAndRefusedArguments)
{
	const std::string program = BinaryPath("tovaris");
	struct Case {
		std::vector<std::string> arguments;
		int status;
		// What standard output, and standard error, must contain; "" for nothing at all.
		std::vector<std::string> out;
		std::vector<std::string> err;
	};
	const std::vector<std::string> usage = {"Usage: tovaris [--minimized]", "--autostart on|off",
		"DISPLAY", "TOVARIS_SERIAL_PORTS", "evdev:PATH", "TOVARIS_INPUT_DEVICES",
		"/dev/input/event*", "TOVARIS_STATUS_LOG", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR",
		"ZEP_Startup.settings", "Configurations/*.zepc", "Settings/*.zeps",
		"$XDG_DATA_HOME/tovaris/Configurations/*.zepc", "$XDG_DATA_HOME/tovaris/Settings/*.zeps",
		"autostart/tovaris.desktop", "Ctrl or Alt"};
	const Case cases[] = {
		{{"--help"}, 0, usage, {""}},
		{{"-h"}, 0, usage, {""}},
		{{"--version"}, 0, {"tovaris " TOVARIS_VERSION "\n"}, {""}},
		{{"--frobnicate"}, 2, {""}, {"tovaris: unknown option \"--frobnicate\"\n", "Usage:"}},
		{{"file.zepc"}, 2, {""}, {"tovaris: unexpected argument \"file.zepc\"\n", "Usage:"}},
		{{"--autostart"}, 2, {""}, {"--autostart needs a value", "Usage:"}},
		{{"--autostart", "maybe"}, 2, {""}, {"not \"maybe\"", "Usage:"}},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(testing::PrintToString(test.arguments));
		std::vector<std::string> argv{program};
		argv.insert(argv.end(), test.arguments.begin(), test.arguments.end());
		// Neither needs a display, and neither opens one.
		ChildRun run = RunProgram(argv, {"DISPLAY="});
		EXPECT_EQ(run.status, test.status);
		for (const std::string& part : test.out)
			EXPECT_TRUE(part.empty() ? run.out.empty() : Has(run.out, part)) << run.out;
		for (const std::string& part : test.err)
			EXPECT_TRUE(part.empty() ? run.err.empty() : Has(run.err, part)) << run.err;
	}
	// The usage names the application folder it really has.
	ChildRun help = RunProgram({program, "--help"});
	EXPECT_TRUE(
		Has(help.out, "the application folder is " + fs::path(program).parent_path().string()))
		<< help.out;
}

// One version for the program, its About alert and every man page.
TEST(CommandLineTest, ManPages_CarryTheProgramsVersion)
{
	int pages = 0;
	for (const auto& entry : fs::directory_iterator(TOVARIS_BINARY_DIR "/packaging/man")) {
		SCOPED_TRACE(entry.path().string());
		std::string page = ReadFile(entry.path().string());
		EXPECT_TRUE(Has(page.substr(0, page.find('\n')), "\"Tovaris " TOVARIS_VERSION "\""))
			<< page.substr(0, page.find('\n'));
		pages++;
	}
	EXPECT_GE(pages, 8);
}

// Without a display the program says so and ends before it touches a port: the receiver on the
// port it would search sees no probe.
TEST(CommandLineTest, WithoutADisplay_SaysSoAndOpensNoPort)
{
	TempDir temp;
	ChildOptions receiverOptions;
	receiverOptions.keepInputOpen = true;
	ChildProcess receiver({BinaryPath("tovaris-virtual-receiver")}, receiverOptions);
	std::string device;
	ASSERT_TRUE(receiver.ReadOutputLine(&device));
	fs::create_directory(temp.Path() + "/run");
	fs::permissions(temp.Path() + "/run", fs::perms::owner_all);

	struct Case {
		const char* display;
		const char* message;
	};
	// Display 99999 has no server: its socket cannot exist.
	const Case cases[] = {
		{nullptr, "tovaris: cannot open display \"\"\n"},
		{"", "tovaris: cannot open display \"\"\n"},
		{":99999", "tovaris: cannot open display \":99999\"\n"},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.display != nullptr ? test.display : "(unset)");
		std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + temp.Path() + "/config",
			"XDG_RUNTIME_DIR=" + temp.Path() + "/run", "XDG_DATA_HOME=" + temp.Path() + "/data",
			"TOVARIS_SERIAL_PORTS=" + device};
		std::vector<std::string> argv{BinaryPath("tovaris")};
		if (test.display != nullptr) {
			environment.push_back(std::string("DISPLAY=") + test.display);
		} else {
			// The test's environment may hold one: the program runs without it through env.
			argv.insert(argv.begin(), {"env", "-u", "DISPLAY"});
		}
		ChildRun run = RunProgram(argv, environment);
		EXPECT_EQ(run.status, 1);
		EXPECT_EQ(run.err, test.message);
		EXPECT_EQ(run.out, "");
		EXPECT_FALSE(fs::exists(temp.Path() + "/config/ZEP_Startup.settings"));
	}
	ASSERT_TRUE(receiver.WriteInput("probes\n"));
	std::string probes;
	ASSERT_TRUE(receiver.ReadOutputLine(&probes, kDeadline));
	EXPECT_EQ(probes, "ok 0");
}

// The autostart entry: written for the program where it really is (a folder name that needs
// quoting included) and accepted by the desktop's validator; removed again; a folder that
// cannot be made is reported.
TEST(CommandLineTest, Autostart_WritesAValidEntry_AndRemovesIt)
{
	TempDir temp;
	std::string folder = temp.Path() + "/my apps";
	fs::create_directories(folder);
	std::string program = folder + "/tovaris";
	fs::copy_file(BinaryPath("tovaris"), program);
	// Started through a link, as from bin/: the entry names the program itself.
	std::string link = temp.Path() + "/tovaris-link";
	fs::create_symlink(program, link);
	std::string config = temp.Path() + "/config";
	std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + config,
		"XDG_DATA_HOME=" + temp.Path() + "/data", "DISPLAY="};
	std::string entryPath = config + "/autostart/tovaris.desktop";

	ChildRun on = RunProgram({link, "--autostart", "on"}, environment);
	ASSERT_EQ(on.status, 0) << on.err;
	EXPECT_EQ(on.out, "Tovaris starts at login, minimized: wrote " + entryPath + "\n");
	EXPECT_EQ(on.err, "");
	std::string entry = ReadFile(entryPath);
	EXPECT_TRUE(Has(entry, "\nExec=\"" + program + "\" --minimized\n")) << entry;
	EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u) << entry;
	EXPECT_TRUE(Has(entry, "\nType=Application\n")) << entry;
	struct stat info;
	ASSERT_EQ(stat(entryPath.c_str(), &info), 0);
	EXPECT_EQ(info.st_mode & 0777, 0644u);
	// No temporary file is left beside it.
	int files = 0;
	for ([[maybe_unused]] const auto& file : fs::directory_iterator(config + "/autostart"))
		files++;
	EXPECT_EQ(files, 1);
	ChildRun check = RunProgram({"desktop-file-validate", entryPath});
	EXPECT_EQ(check.status, 0) << check.out << check.err;
	EXPECT_FALSE(Has(check.out + check.err, "error")) << check.out << check.err;

	// Again: the entry is replaced, not doubled.
	ASSERT_EQ(RunProgram({program, "--autostart=on"}, environment).status, 0);
	EXPECT_EQ(ReadFile(entryPath), entry);

	ChildRun off = RunProgram({program, "--autostart", "off"}, environment);
	EXPECT_EQ(off.status, 0) << off.err;
	EXPECT_EQ(off.out, "Tovaris no longer starts at login: removed " + entryPath + "\n");
	EXPECT_FALSE(fs::exists(entryPath));
	ChildRun offAgain = RunProgram({program, "--autostart", "off"}, environment);
	EXPECT_EQ(offAgain.status, 0) << offAgain.err;
	EXPECT_EQ(offAgain.out, "Tovaris does not start at login: there is no " + entryPath + "\n");

	// A file where the autostart folder should be.
	fs::remove_all(config + "/autostart");
	std::ofstream(config + "/autostart") << "not a folder\n";
	ChildRun blocked = RunProgram({program, "--autostart", "on"}, environment);
	EXPECT_EQ(blocked.status, 1);
	EXPECT_EQ(blocked.out, "");
	EXPECT_EQ(blocked.err,
		"tovaris: cannot make the folder " + config + "/autostart: Not a directory\n");
}

} // namespace
