#include <XvfbServer.h>

#include <ChildProcess.h>
#include <TestSupport.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using interface_test::RunCommand;
using tovaris_test::BinaryPath;
using tovaris_test::ChildOptions;
using tovaris_test::ChildProcess;
using tovaris_test::ReadFile;
using tovaris_test::RunToEnd;
using tovaris_test::SplitLines;
using tovaris_test::TempDir;
using tovaris_test::WaitUntil;

namespace fs = std::filesystem;

namespace {

// Generous: the machine may be loaded, and nothing here waits longer than its condition needs.
const std::chrono::seconds kDeadline(30);

const std::vector<std::string> kCommands = {"tovaris", "tovaris-config", "tovaris-monitor",
	"tovaris-virtual-receiver", "tovaris-virtual-remote", "tovaris-script-target",
	"tovaris-settings", "tovaris-kit-gallery", "tovaris-mpris", "tovaris-dbus"};

// The bridges, each found by auto-launch through its desktop entry.
const std::vector<std::pair<std::string, std::string>> kBridges = {
	{"tovaris-mpris", "application/x-vnd.Tovaris-MPRIS"},
	{"tovaris-dbus", "application/x-vnd.Tovaris-DBus"}};

struct Spot {
	int x, y;
};
const Spot kTeach = {20, 45};
const Spot kFirstFunction = {250, 74};
// The configuration list's first row, and the height of a row.
const Spot kFirstConfiguration = {60, 92};
const int kRowHeight = 13;

bool Installed(const std::string& prefix, std::string* log)
{
	tovaris_test::ChildRun run = RunToEnd(
		{TOVARIS_CMAKE, "--install", TOVARIS_BUILD_TREE, "--prefix", prefix}, {}, kDeadline);
	*log = run.out + run.err;
	return run.status == 0;
}

// Runs an X tool on `x`'s display; true on success, with the first line of its output in `line`.
bool RunX(const interface_test::XvfbServer& x, const std::string& command,
	std::string* line = nullptr)
{
	std::string output;
	if (RunCommand(command, x.Display(), &output) != 0)
		return false;
	if (line != nullptr)
		*line = output.substr(0, output.find('\n'));
	return true;
}

bool ToolExists(const std::string& tool)
{
	return RunToEnd({"sh", "-c", "command -v " + tool}).status == 0;
}

TEST(InstallTest, PutsTheProgramItsFoldersAndTheToolsUnderOneDirectory_WithLinksAndDesktopFiles)
{
	TempDir temp;
	std::string prefix = temp.Path() + "/prefix";
	std::string log;
	ASSERT_TRUE(Installed(prefix, &log)) << log;

	std::string app = prefix + "/lib/tovaris";
	for (const std::string& command : kCommands) {
		SCOPED_TRACE(command);
		EXPECT_TRUE(fs::is_regular_file(app + "/" + command));
		EXPECT_TRUE(fs::is_symlink(prefix + "/bin/" + command));
		EXPECT_TRUE(fs::equivalent(prefix + "/bin/" + command, app + "/" + command));
		EXPECT_TRUE(fs::is_regular_file(prefix + "/share/man/man1/" + command + ".1.gz"));
	}
	// Copies, not the build tree's link: the install must outlive the source tree.
	EXPECT_FALSE(fs::is_symlink(app + "/Configurations"));
	int configurations = 0;
	for (const auto& entry : fs::directory_iterator(TOVARIS_SOURCE_TREE "/Configurations")) {
		std::string copy = app + "/Configurations/" + entry.path().filename().string();
		EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(copy))) << copy;
		EXPECT_EQ(ReadFile(copy), ReadFile(entry.path().string())) << copy;
		configurations++;
	}
	EXPECT_GE(configurations, 6);
	EXPECT_TRUE(fs::is_directory(app + "/Settings"));

	std::string desktop = prefix + "/share/applications/tovaris.desktop";
	std::string entry = ReadFile(desktop);
	// By its whole path: the menu starts this install whatever PATH the session has.
	EXPECT_NE(entry.find("\nExec=" + app + "/tovaris\n"), std::string::npos) << entry;
	EXPECT_NE(entry.find("\nIcon=tovaris\n"), std::string::npos) << entry;
	std::string icon = ReadFile(prefix + "/share/icons/hicolor/scalable/apps/tovaris.svg");
	EXPECT_NE(icon.find("<svg"), std::string::npos);
	if (ToolExists("desktop-file-validate")) {
		tovaris_test::ChildRun check = RunToEnd({"desktop-file-validate", desktop});
		EXPECT_EQ(check.status, 0) << check.out << check.err;
		EXPECT_EQ(check.out + check.err, "");
	}

	for (const auto& [bridge, signature] : kBridges) {
		SCOPED_TRACE(bridge);
		std::string path = prefix + "/share/applications/" + bridge + ".desktop";
		std::string text = ReadFile(path);
		EXPECT_NE(text.find("\nExec=" + app + "/" + bridge + "\n"), std::string::npos) << text;
		EXPECT_NE(text.find("\nNoDisplay=true\n"), std::string::npos) << text;
		EXPECT_NE(text.find("\nMimeType=" + signature + ";\n"), std::string::npos) << text;
		if (ToolExists("desktop-file-validate")) {
			tovaris_test::ChildRun check = RunToEnd({"desktop-file-validate", path});
			EXPECT_EQ(check.status, 0) << check.out << check.err;
		}
	}

	// Each page renders, and names its command in its NAME section.
	for (const std::string& command : kCommands) {
		SCOPED_TRACE(command);
		ChildOptions options;
		options.environment = {"MANWIDTH=80", "MAN_KEEP_FORMATTING=", "LC_ALL=C"};
		tovaris_test::ChildRun page = RunToEnd(
			{"man", "-l", prefix + "/share/man/man1/" + command + ".1.gz"}, options);
		EXPECT_EQ(page.status, 0) << page.err;
		EXPECT_NE(page.out.find("NAME"), std::string::npos) << page.out;
		EXPECT_NE(page.out.find("NAME\n       " + command + " "), std::string::npos) << page.out;
	}

	// The installed tool reads the installed configurations.
	for (const auto& entry : fs::directory_iterator(app + "/Configurations")) {
		tovaris_test::ChildRun run = RunToEnd(
			{prefix + "/bin/tovaris-config", "check", entry.path().string()});
		EXPECT_EQ(run.status, 0) << entry.path() << run.out << run.err;
	}
}

// The KEYS section of the program's page as man renders it: each key's entry holds the text of
// that key, and no text of another.
TEST(ManPageTest, EachKeyOfTheProgramsPage_IsAnEntryOfItsOwn)
{
	ChildOptions options;
	options.environment = {"MANWIDTH=80", "MAN_KEEP_FORMATTING=", "LC_ALL=C"};
	tovaris_test::ChildRun page = RunToEnd(
		{"man", "-l", TOVARIS_SOURCE_TREE "/packaging/man/tovaris.1"}, options);
	ASSERT_EQ(page.status, 0) << page.err;
	// Entry term to its text, joined from its lines.
	std::map<std::string, std::string> entries;
	std::string term;
	bool inKeys = false;
	for (const std::string& line : SplitLines(page.out)) {
		if (!line.empty() && line[0] != ' ') {
			inKeys = line == "KEYS";
			continue;
		}
		if (!inKeys || line.empty())
			continue;
		if (line.rfind("       ", 0) == 0 && line[7] != ' ') {
			size_t space = line.find(' ', 7);
			term = line.substr(7, space - 7);
			entries[term] = space == std::string::npos ? "" : line.substr(space);
		} else if (!term.empty()) {
			entries[term] += " " + line;
		}
	}
	struct Case {
		const char* key;
		const char* says;
		const char* saysNot;
	} cases[] = {
		{"Escape", "teach popup", "trash"},
		{"Delete", "trash", "teach popup"},
		{"Ctrl+W", "Close the window", "trash"},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.key);
		ASSERT_EQ(entries.count(c.key), 1u) << page.out;
		EXPECT_NE(entries[c.key].find(c.says), std::string::npos) << entries[c.key];
		EXPECT_EQ(entries[c.key].find(c.saysNot), std::string::npos) << entries[c.key];
	}
}

// The installed program, started through its link in bin/, finds the configurations of its
// application folder: one of them is selected, a key is taught to its first function, and the
// key runs it.
TEST(InstallTest, InstalledProgram_FindsItsConfigurationsAndRunsATaughtKey)
{
	interface_test::XvfbServer x;
	ASSERT_TRUE(x.Start()) << x.Error();
	TempDir temp;
	std::string prefix = temp.Path() + "/prefix";
	std::string log;
	ASSERT_TRUE(Installed(prefix, &log)) << log;
	std::string configurations = prefix + "/lib/tovaris/Configurations";
	// First in the list, which is sorted by name.
	std::ofstream(configurations + "/A marks.zepc")
		<< "MessageReceiver = \"application/x-vnd.Tovaris-Test\"\n"
		   "Tab Marks {\n\tMark = Execute \"echo mark >> "
		<< temp.File("marks") << "\"\n}\n";
	const int row = 0;
	fs::create_directories(temp.Path() + "/config");
	fs::create_directory(temp.Path() + "/run");
	fs::permissions(temp.Path() + "/run", fs::perms::owner_all);

	ChildOptions receiverOptions;
	receiverOptions.keepInputOpen = true;
	ChildProcess receiver({prefix + "/bin/tovaris-virtual-receiver"}, receiverOptions);
	std::string device;
	ASSERT_TRUE(receiver.ReadOutputLine(&device));
	auto send = [&](const std::string& command) {
		std::string reply;
		return receiver.WriteInput(command + "\n") && receiver.ReadOutputLine(&reply, kDeadline)
			&& reply.substr(0, 2) == "ok";
	};

	ChildOptions options;
	options.environment = {"DISPLAY=" + x.Display(), "XDG_CONFIG_HOME=" + temp.Path() + "/config",
		"XDG_RUNTIME_DIR=" + temp.Path() + "/run", "XDG_DATA_HOME=" + temp.Path() + "/data",
		"TOVARIS_SERIAL_PORTS=" + device, "TOVARIS_STATUS_LOG=" + temp.File("status")};
	options.output = tovaris_test::ChildStream::Discard;
	options.error = tovaris_test::ChildStream::Inherit;
	ChildProcess program({prefix + "/bin/tovaris"}, options);

	auto runX = [&](const std::string& command, std::string* line = nullptr) {
		return RunX(x, command, line);
	};
	std::string window;
	ASSERT_TRUE(WaitUntil(
		[&] { return runX("xdotool search --onlyvisible --name '^Tovaris  by'", &window); },
		kDeadline));
	size_t seen = 0;
	auto waitForStatus = [&](const std::string& text) {
		return WaitUntil(
			[&] {
				std::vector<std::string> lines = SplitLines(ReadFile(temp.File("status")));
				auto found = std::find(lines.begin() + std::min(seen, lines.size()), lines.end(),
					text);
				if (found == lines.end())
					return false;
				seen = found - lines.begin() + 1;
				return true;
			},
			kDeadline);
	};
	auto click = [&](Spot spot) {
		return runX("xdotool mousemove --window " + window + " " + std::to_string(spot.x) + " "
			+ std::to_string(spot.y) + " click 1");
	};
	ASSERT_TRUE(waitForStatus("Ir receiver found!"));

	ASSERT_TRUE(click({kFirstConfiguration.x, kFirstConfiguration.y + row * kRowHeight}));
	ASSERT_TRUE(click(kTeach));
	ASSERT_TRUE(waitForStatus("TEACH MODE! (Teached: 0)"));
	ASSERT_TRUE(click(kFirstFunction));
	ASSERT_TRUE(WaitUntil(
		[&] { return runX("xdotool search --onlyvisible --name '^Press a key'"); }, kDeadline));
	const std::string key = "0a 0b 0c 0d 0e 0f";
	ASSERT_TRUE(send("hold " + key + " 3 100"));
	ASSERT_TRUE(waitForStatus("TEACH MODE! (Teached: 1)"));
	ASSERT_TRUE(click(kTeach));
	ASSERT_TRUE(waitForStatus("Normal mode"));

	ASSERT_TRUE(send("key " + key));
	ASSERT_TRUE(waitForStatus("Key <0a,0b,0c,0d,0e,0f>"));
	ASSERT_TRUE(waitForStatus("No key is pressed"));
	EXPECT_TRUE(WaitUntil([&] { return ReadFile(temp.File("marks")) == "mark\n"; }, kDeadline))
		<< ReadFile(temp.File("marks"));

	std::string output;
	ASSERT_EQ(
		RunCommand(BinaryPath("interface-send-wm-delete") + " " + window, x.Display(), &output), 0)
		<< output;
	EXPECT_EQ(program.WaitForExit(kDeadline), 0);
}

// The README's pictures: the script writes both, and fails by itself when the main window in a
// picture is blank.
// Installed for every user by root, as `sudo cmake --install build --prefix /usr/local` does:
// another account starts it by its menu entry's Exec line, and Save as puts that user's setting
// into their own folder, since the application folder is root's.
TEST(InstallTest, SystemWideInstall_AnotherUserStartsItFromTheMenu_AndSavesIntoTheirOwnFolder)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "installing for everyone and running as another account need root";
	const uid_t nobody = 65534;
	// Under /tmp, where the other account can reach the install; removed at the end.
	char pattern[] = "/tmp/tovaris-system-XXXXXX";
	ASSERT_NE(mkdtemp(pattern), nullptr);
	struct Cleanup {
		std::string path;
		~Cleanup() { fs::remove_all(path); }
	} cleanup{pattern};
	ASSERT_EQ(chmod(pattern, 0755), 0);
	std::string prefix = cleanup.path + "/prefix";
	std::string log;
	ASSERT_TRUE(Installed(prefix, &log)) << log;
	std::string home = cleanup.path + "/home";
	for (const std::string& folder : {home, home + "/run"}) {
		ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
		ASSERT_EQ(chown(folder.c_str(), nobody, nobody), 0);
	}
	std::string entry = ReadFile(prefix + "/share/applications/tovaris.desktop");
	size_t exec = entry.find("\nExec=");
	ASSERT_NE(exec, std::string::npos) << entry;
	std::string program = entry.substr(exec + 6, entry.find('\n', exec + 1) - exec - 6);
	ASSERT_EQ(program, prefix + "/lib/tovaris/tovaris");

	interface_test::XvfbServer x;
	ASSERT_TRUE(x.Start()) << x.Error();
	ChildOptions options;
	options.userId = nobody;
	// The XDG folders left to their defaults in that user's home.
	options.environment = {"DISPLAY=" + x.Display(), "HOME=" + home,
		"XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_RUNTIME_DIR=" + home + "/run",
		"TOVARIS_SERIAL_PORTS=" + home + "/no-receiver", "TOVARIS_STATUS_LOG=" + home + "/status"};
	options.output = tovaris_test::ChildStream::Discard;
	options.error = tovaris_test::ChildStream::Inherit;
	// Through a shell, so that the program itself runs from the install, not from a copy.
	ChildProcess started({"sh", "-c", "exec \"$0\"", program}, options);
	std::string window;
	auto runX = [&](const std::string& command, std::string* line = nullptr) {
		return RunX(x, command, line);
	};
	ASSERT_TRUE(WaitUntil(
		[&] { return runX("xdotool search --onlyvisible --name '^Tovaris  by'", &window); },
		kDeadline));
	ASSERT_TRUE(runX("xdotool mousemove --window " + window + " 128 368 click 1"));
	std::string panel;
	ASSERT_TRUE(WaitUntil(
		[&] { return runX("xdotool search --onlyvisible --name '^Save current setting'", &panel); },
		kDeadline));
	ASSERT_TRUE(runX("xdotool windowfocus --sync " + panel + " type --delay 20 Mine"));
	ASSERT_TRUE(runX("xdotool key --window " + panel + " Return"));
	std::string saved = home + "/.local/share/tovaris/Settings/Mine.zeps";
	EXPECT_TRUE(WaitUntil([&] { return fs::exists(saved); }, kDeadline))
		<< ReadFile(home + "/status");
	struct stat info;
	ASSERT_EQ(stat(saved.c_str(), &info), 0);
	EXPECT_EQ(info.st_uid, nobody);
	EXPECT_TRUE(fs::is_empty(prefix + "/lib/tovaris/Settings"));
	EXPECT_TRUE(fs::is_directory(home + "/.local/share/tovaris/Configurations"));
	started.Signal(SIGTERM);
	EXPECT_NE(started.WaitForExit(kDeadline), ChildProcess::kStillRunning);
}

TEST(ScreenshotsTest, WritesTheMainWindowAndTheTeachPopupAsPngs)
{
	TempDir temp;
	tovaris_test::ChildRun run = RunToEnd(
		{TOVARIS_SOURCE_TREE "/scripts/screenshots.sh", temp.Path(), TOVARIS_BUILD_TREE "/bin"}, {},
		std::chrono::seconds(120));
	ASSERT_EQ(run.status, 0) << run.out << run.err;
	for (const char* name : {"main-window.png", "teach-popup.png"}) {
		SCOPED_TRACE(name);
		std::string bytes = ReadFile(temp.File(name));
		ASSERT_GT(bytes.size(), 2000u);
		EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
	}
	EXPECT_NE(ReadFile(temp.File("main-window.png")), ReadFile(temp.File("teach-popup.png")));
}

} // namespace
