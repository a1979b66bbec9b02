// Launching by signature: the desktop entry found for a MIME type, its Exec line split without a
// shell, and the launch waiting for the program to register.
#include "DesktopEntryPrivate.h"
#include "RosterTestSupport.h"

#include <Messenger.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <pwd.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

using namespace tovaris_test;
using namespace BPrivate;

namespace {

const char* kSignature = "application/x-vnd.Tovaris-LaunchTest";

class DesktopEntries : public testing::Test {
protected:
	void Write(const std::string& path, const std::string& contents)
	{
		std::ofstream(path) << contents;
	}

	std::string Found(const char* signature = kSignature)
	{
		std::string path, exec;
		if (find_desktop_entry(signature, &path, &exec) != B_OK)
			return "";
		return path.substr(fEnvironment.Applications().size() + 1) + " " + exec;
	}

	RosterEnvironment fEnvironment;
};

// Runs `work` in a forked copy of the test, so that a walk that never ends fails the test instead
// of hanging it: its exit status, or -1 when it did not end within the deadline (it is killed
// then). `*peakKiB` is the most memory it held.
int RunBounded(const std::function<int()>& work, long* peakKiB)
{
	ChildProcess child(work, {.output = ChildStream::Inherit, .error = ChildStream::Inherit});
	int status = child.WaitForExit(std::chrono::seconds(20));
	if (status == ChildProcess::kStillRunning) {
		child.Signal(SIGKILL);
		child.WaitForExit();
	}
	*peakKiB = child.Usage().ru_maxrss;
	return status >= 0 ? status : -1;
}

} // namespace

TEST(SplitExec, FollowsTheDesktopEntryRules)
{
	struct Case {
		const char* exec;
		status_t status;
		std::vector<std::string> arguments;
	};
	const Case cases[] = {
		{"player --quiet", B_OK, {"player", "--quiet"}},
		{"  player   a\tb ", B_OK, {"player", "a", "b"}},
		{"player %U", B_OK, {"player"}},
		{"player %f %i %c %k --file=%u", B_OK, {"player", "--file="}},
		{"player 100%%", B_OK, {"player", "100%"}},
		{"\"/opt/My Player/run\" \"a \\\"b\\\" \\$HOME \\`x\\` \\\\\\\\\"", B_OK,
			{"/opt/My Player/run", "a \"b\" $HOME `x` \\"}},
		{"player \"\"", B_OK, {"player", ""}},
		// Shell syntax is not shell syntax here: each piece is a plain argument.
		{"player ; rm -rf $HOME | x > y", B_OK,
			{"player", ";", "rm", "-rf", "$HOME", "|", "x", ">", "y"}},
		// The string escapes of the value come first.
		{"player\\sa \"b\\\\\\\\c\"", B_OK, {"player", "a", "b\\c"}},
		{"player \"unterminated", B_BAD_VALUE, {}},
		{"%U %f", B_BAD_VALUE, {}},
		{"", B_BAD_VALUE, {}},
	};
	for (const Case& c : cases) {
		std::vector<std::string> arguments;
		EXPECT_EQ(split_exec(c.exec, &arguments), c.status) << c.exec;
		if (c.status == B_OK) {
			EXPECT_EQ(arguments, c.arguments) << c.exec;
		}
	}
}

// The user's applications folder follows the same base-folder rules as the settings folder: without
// a usable $HOME it is in the account's home folder, never at the root or the working folder.
TEST(DesktopEntryFolders, WithoutHome_TheUsersFolderIsInTheAccountsHomeFolder)
{
	struct passwd* account = getpwuid(getuid());
	ASSERT_NE(account, nullptr);
	std::string accountHome = account->pw_dir;
	ScopedEnv data("XDG_DATA_HOME", nullptr);
	ScopedEnv system("XDG_DATA_DIRS", "/usr/share");
	for (const char* home : {(const char*)nullptr, "", "relative/home"}) {
		ScopedEnv unusable("HOME", home);
		EXPECT_EQ(desktop_application_folders(),
			(std::vector<std::string>{accountHome + "/.local/share/applications",
				"/usr/share/applications"}))
			<< "HOME=" << (home != nullptr ? home : "(unset)");
	}
	TempDir folder;
	ScopedEnv absolute("XDG_DATA_HOME", folder.Path().c_str());
	EXPECT_EQ(desktop_application_folders().front(), folder.Path() + "/applications");
}

TEST_F(DesktopEntries, TheEntryListingTheTypeIsFoundWhateverItsCase)
{
	EXPECT_EQ(Found(), "");
	fEnvironment.AddEntry("b-player.desktop", "APPLICATION/X-VND.TOVARIS-LAUNCHTEST", "b");
	fEnvironment.AddEntry("a-other.desktop", "text/plain", "a");
	const std::string type = std::string("MimeType=") + kSignature + "\n";
	Write(fEnvironment.Applications() + "/a-hidden.desktop",
		"[Desktop Entry]\nType=Application\nExec=hidden\nHidden=true\n" + type);
	Write(fEnvironment.Applications() + "/a-link.desktop",
		"[Desktop Entry]\nType=Link\nExec=link\n" + type);
	Write(fEnvironment.Applications() + "/a-other-group.desktop",
		"[Desktop Action x]\nType=Application\nExec=action\n" + type);
	EXPECT_EQ(Found(), "b-player.desktop b");
	fEnvironment.AddEntry("a-player.desktop", std::string("text/plain;") + kSignature, "a");
	EXPECT_EQ(Found(), "a-player.desktop a");
}

TEST_F(DesktopEntries, TheDefaultOfMimeappsListWins)
{
	fEnvironment.AddEntry("a-player.desktop", kSignature, "a");
	mkdir((fEnvironment.Applications() + "/vendor").c_str(), 0700);
	fEnvironment.AddEntry("vendor/z-player.desktop", kSignature, "z");
	std::string list = fEnvironment.Config() + "/mimeapps.list";
	// A default that is not installed is passed over for the next one listed.
	Write(list,
		"[Added Associations]\n" + std::string(kSignature)
			+ "=a-player.desktop;\n"
			  "[Default Applications]\n"
			+ kSignature + "=missing.desktop;vendor-z-player.desktop;\n");
	EXPECT_EQ(Found(), "vendor/z-player.desktop z");
	Write(list, "[Default Applications]\n" + std::string(kSignature) + "=missing.desktop\n");
	EXPECT_EQ(Found(), "a-player.desktop a");
}

TEST_F(DesktopEntries, LaunchStartsTheProgramWithoutAShellAndWaitsForIt)
{
	std::string folder = fEnvironment.Dir().Path();
	// A shell would expand the variable; the desktop-entry rules keep it as written.
	fEnvironment.AddEntry("target.desktop", kSignature,
		BinaryPath("tovaris-script-target") + " " + kSignature + " --log \"" + folder
			+ "/log-\\$HOME\" %F");
	BMessage initial('INIT');
	team_id team = -1;
	ASSERT_EQ(be_roster->Launch(kSignature, &initial, &team), B_OK);
	auto launched = ChildProcess::Adopt(team);
	// Registered before Launch returned.
	EXPECT_TRUE(be_roster->IsRunning(kSignature));
	BMessenger messenger(kSignature);
	EXPECT_EQ(messenger.Team(), team);
	std::string log = folder + "/log-$HOME";
	std::vector<std::string> lines = WaitForLines(log, 1);
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_NE(lines[0].find("\"what\":1229867348"), std::string::npos) << lines[0];
	// The roster reaps what it launched, so how it ended is the roster's to know.
	int stopped = launched->Stop();
	EXPECT_TRUE(stopped == 0 || stopped == ChildProcess::kReapedElsewhere) << stopped;
	EXPECT_FALSE(be_roster->IsRunning(kSignature));
}

TEST_F(DesktopEntries, LaunchedProgramLeadsASessionOfItsOwn_WithNothingToRead)
{
	// What the program finds, written before it becomes the target: its session and its input.
	std::string found = fEnvironment.Dir().File("found");
	std::string script = fEnvironment.Dir().Write("launch.sh",
		"echo \"$(cut -d' ' -f6 /proc/$$/stat) $(readlink /proc/$$/fd/0)\" > '" + found
			+ ".part'\nmv '" + found + ".part' '" + found + "'\nexec '"
			+ BinaryPath("tovaris-script-target") + "' " + kSignature + "\n");
	fEnvironment.AddEntry("target.desktop", kSignature, "/bin/sh " + script);
	// The launcher's input is a pipe, as when it runs in a pipeline.
	int ends[2];
	ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
	int savedInput = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
	ASSERT_GE(savedInput, 0);
	dup2(ends[0], STDIN_FILENO);
	team_id team = -1;
	status_t status = be_roster->Launch(kSignature, nullptr, &team);
	dup2(savedInput, STDIN_FILENO);
	for (int descriptor : {savedInput, ends[0], ends[1]})
		close(descriptor);
	ASSERT_EQ(status, B_OK);
	auto launched = ChildProcess::Adopt(team);
	ASSERT_TRUE(WaitUntil([&] { return !ReadFile(found).empty(); }));
	std::istringstream fields(ReadFile(found));
	pid_t session = -1;
	std::string input;
	fields >> session >> input;
	EXPECT_NE(session, getsid(0));
	EXPECT_EQ(session, team);
	EXPECT_EQ(input, "/dev/null");
}

TEST_F(DesktopEntries, LaunchFailsForNoEntryAProgramThatIsMissingOrOneThatFails)
{
	EXPECT_EQ(be_roster->Launch(kSignature), B_LAUNCH_FAILED_NO_PREFERRED_APP);
	fEnvironment.AddEntry("missing.desktop", kSignature, "/nonexistent/program");
	EXPECT_EQ(be_roster->Launch(kSignature), B_LAUNCH_FAILED);
	fEnvironment.AddEntry("failing.desktop", kSignature, "/bin/false");
	std::string list = fEnvironment.Config() + "/mimeapps.list";
	Write(list, "[Default Applications]\n" + std::string(kSignature) + "=failing.desktop\n");
	EXPECT_EQ(be_roster->Launch(kSignature), B_LAUNCH_FAILED);
	EXPECT_FALSE(be_roster->IsRunning(kSignature));
}

TEST_F(DesktopEntries, ALaunchedProgramRunsBeforeItRegisters)
{
	// It never registers: Launch gives up waiting, and the roster still knows it runs.
	fEnvironment.AddEntry("slow.desktop", kSignature, "/bin/sleep 30");
	team_id team = -1;
	ASSERT_EQ(be_roster->Launch(kSignature, nullptr, &team), B_OK);
	auto launched = ChildProcess::Adopt(team);
	EXPECT_TRUE(be_roster->IsRunning(kSignature));
	launched->Stop();
	EXPECT_FALSE(be_roster->IsRunning(kSignature));
}

// An entry with Terminal=true runs through the user's terminal: xdg-terminal-exec, else
// x-terminal-emulator -e, else $TERMINAL -e; without any, the launch says so. The stand-ins on
// PATH note how they were called and run the program they were given.
TEST_F(DesktopEntries, TerminalEntry_RunsThroughTheUsersTerminal_OrSaysThereIsNone)
{
	const TempDir& dir = fEnvironment.Dir();
	std::string calls = dir.File("calls");
	std::string target = BinaryPath("tovaris-script-target");
	std::ofstream(fEnvironment.Applications() + "/console.desktop")
		<< "[Desktop Entry]\nType=Application\nName=Console\nExec=" << target << " " << kSignature
		<< "\nTerminal=true\nMimeType=" << kSignature << ";\n";
	auto standIn = [&](const std::string& folder, const std::string& name) {
		std::filesystem::create_directories(folder);
		std::string path = folder + "/" + name;
		std::ofstream(path) << "#!/bin/sh\necho \"" << name << " $*\" >> '" << calls
							<< "'\n[ \"$1\" = -e ] && shift\nexec \"$@\"\n";
		chmod(path.c_str(), 0755);
	};
	std::string both = dir.Path() + "/both", debian = dir.Path() + "/debian",
				own = dir.Path() + "/own", none = dir.Path() + "/none-here";
	standIn(both, "xdg-terminal-exec");
	standIn(both, "x-terminal-emulator");
	standIn(debian, "x-terminal-emulator");
	standIn(own, "my-term");
	std::filesystem::create_directories(none);
	const std::string ownTerminal = own + "/my-term";
	struct Case {
		std::string path;
		const char* terminal;
		status_t status;
		std::string called;
	} cases[] = {
		{both, "my-term", B_OK, "xdg-terminal-exec " + target + " " + kSignature},
		{debian, "my-term", B_OK, "x-terminal-emulator -e " + target + " " + kSignature},
		{none, ownTerminal.c_str(), B_OK, "my-term -e " + target + " " + kSignature},
		{none, nullptr, B_LAUNCH_FAILED_NO_TERMINAL, ""},
		{none, "", B_LAUNCH_FAILED_NO_TERMINAL, ""},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.path + " " + (c.terminal != nullptr ? c.terminal : "(unset)"));
		std::filesystem::remove(calls);
		ScopedEnv path("PATH", c.path.c_str());
		ScopedEnv terminal("TERMINAL", c.terminal);
		team_id team = -1;
		ASSERT_EQ(be_roster->Launch(kSignature, nullptr, &team), c.status);
		if (c.status != B_OK) {
			EXPECT_FALSE(std::filesystem::exists(calls));
			continue;
		}
		auto launched = ChildProcess::Adopt(team);
		EXPECT_TRUE(be_roster->IsRunning(kSignature));
		EXPECT_EQ(ReadFile(calls), c.called + "\n");
		launched->Stop();
	}
}

// A launched program that ends is reaped at once, whether or not anyone asks about it again: no
// zombie stays under the launcher.
TEST_F(DesktopEntries, ALaunchedProgramThatEnds_IsReapedAtOnce)
{
	fEnvironment.AddEntry("target.desktop", kSignature,
		BinaryPath("tovaris-script-target") + " " + kSignature);
	team_id team = -1;
	ASSERT_EQ(be_roster->Launch(kSignature, nullptr, &team), B_OK);
	ASSERT_GT(team, 0);
	std::string entry = "/proc/" + std::to_string(team);
	ASSERT_TRUE(std::filesystem::exists(entry));
	ASSERT_EQ(kill(team, SIGTERM), 0);
	// A zombie keeps its /proc entry until it is reaped; this test never waits for it itself.
	EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(entry); }))
		<< ReadFile(entry + "/stat");
	EXPECT_FALSE(be_roster->IsRunning(kSignature));
}

// Without a thread to wait for it (the address space too small for a thread's stack), a launched
// program is still reaped, when it is asked about: a launch that fails says so, and one that
// ended leaves no zombie. Run in a forked copy, whose limits the test alone sees.
TEST_F(DesktopEntries, WithoutAThreadToSpare_ALaunchedProgramIsStillReaped)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
#endif
	const char* kEnding = "application/x-vnd.Tovaris-LaunchTestEnds";
	fEnvironment.AddEntry("failing.desktop", kSignature, "/bin/false");
	fEnvironment.AddEntry("ending.desktop", kEnding, "/bin/true");
	long peak = 0;
	int status = RunBounded(
		[&] {
			long sizeKiB = 0;
			std::istringstream status(ReadFile("/proc/self/status"));
			for (std::string line; std::getline(status, line);) {
				if (line.rfind("VmSize:", 0) == 0)
					sizeKiB = std::stol(line.substr(7));
			}
			if (sizeKiB <= 0)
				return 10;
			// Room for a spawn's small stack, none for a thread's.
			struct rlimit limit = {(rlim_t)(sizeKiB + 3072) * 1024, RLIM_INFINITY};
			if (setrlimit(RLIMIT_AS, &limit) != 0)
				return 11;
			// Stacks kept from threads that ended are used up first, by threads that wait until
			// the copy ends.
			std::promise<void> never;
			std::shared_future<void> end = never.get_future().share();
			bool noThread = false;
			for (int i = 0; i < 1000 && !noThread; i++) {
				try {
					std::thread([end] { end.wait(); }).detach();
				} catch (const std::system_error&) {
					noThread = true;
				}
			}
			if (!noThread)
				return 12;
			if (be_roster->Launch(kSignature) != B_LAUNCH_FAILED)
				return 13;
			if (be_roster->Launch(kEnding) != B_OK)
				return 14;
			if (be_roster->IsRunning(kEnding))
				return 15;
			// Nothing is left to reap: every launched program was waited for.
			if (waitpid(-1, nullptr, WNOHANG) != -1 || errno != ECHILD)
				return 16;
			return 0;
		},
		&peak);
	EXPECT_EQ(status, 0);
}

// A program named without a folder is found beside the running executable before PATH is
// searched, so programs installed together start each other whatever PATH holds.
TEST_F(DesktopEntries, ProgramBesideTheExecutable_IsFoundWithoutItsFolderOnPath)
{
	ScopedEnv path("PATH", fEnvironment.Dir().Path().c_str());
	fEnvironment.AddEntry("beside.desktop", kSignature,
		std::string("tovaris-script-target ") + kSignature);
	team_id team = -1;
	ASSERT_EQ(be_roster->Launch(kSignature, nullptr, &team), B_OK);
	auto launched = ChildProcess::Adopt(team);
	EXPECT_TRUE(be_roster->IsRunning(kSignature));
	launched->Stop();
	EXPECT_FALSE(be_roster->IsRunning(kSignature));

	// Neither beside it nor on PATH: not found.
	fEnvironment.AddEntry("beside.desktop", kSignature, "tovaris-no-such-program");
	EXPECT_EQ(be_roster->Launch(kSignature), B_LAUNCH_FAILED);
}

TEST_F(DesktopEntries, OddNodesAndLoopsInTheFolders_NeitherHangNorTakeMemory)
{
	const std::string type = std::string("MimeType=") + kSignature + "\n";
	const std::string entry = "[Desktop Entry]\nType=Application\nExec=big\n" + type;
	struct Case {
		const char* name;
		std::function<void(const RosterEnvironment&)> make;
	};
	const Case cases[] = {
		{"two links back to the folder",
			[](const RosterEnvironment& environment) {
				ASSERT_EQ(symlink(".", (environment.Applications() + "/x").c_str()), 0);
				ASSERT_EQ(symlink(".", (environment.Applications() + "/y").c_str()), 0);
			}},
		{"a link to a folder above",
			[](const RosterEnvironment& environment) {
				ASSERT_EQ(symlink("..", (environment.Applications() + "/up").c_str()), 0);
			}},
		{"a FIFO named as an entry",
			[](const RosterEnvironment& environment) {
				ASSERT_EQ(mkfifo((environment.Applications() + "/a.desktop").c_str(), 0600), 0);
			}},
		{"a FIFO as mimeapps.list",
			[](const RosterEnvironment& environment) {
				ASSERT_EQ(mkfifo((environment.Config() + "/mimeapps.list").c_str(), 0600), 0);
			}},
		{"an entry linked to /dev/zero",
			[](const RosterEnvironment& environment) {
				ASSERT_EQ(symlink("/dev/zero", (environment.Applications() + "/a.desktop").c_str()),
					0);
			}},
		{"mimeapps.list linked to /dev/zero",
			[](const RosterEnvironment& environment) {
				ASSERT_EQ(symlink("/dev/zero", (environment.Config() + "/mimeapps.list").c_str()),
					0);
			}},
		{"an entry over 1 MiB",
			[&](const RosterEnvironment& environment) {
				std::ofstream(environment.Applications() + "/a.desktop")
					<< entry << std::string((1 << 20) - entry.size() + 1, '#');
			}},
		{"a sparse entry of 8 GiB",
			[&](const RosterEnvironment& environment) {
				std::string path = environment.Applications() + "/a.desktop";
				std::ofstream(path) << entry;
				ASSERT_EQ(truncate(path.c_str(), 8ll << 30), 0);
			}},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		RosterEnvironment environment;
		environment.AddEntry("b-good.desktop", kSignature, "/nonexistent/good");
		c.make(environment);
		if (testing::Test::HasFatalFailure())
			return;
		std::string expected = environment.Applications() + "/b-good.desktop";
		long peakKiB = 0;
		int status = RunBounded(
			[&] {
				std::string path, exec;
				if (find_desktop_entry(kSignature, &path, &exec) != B_OK)
					return 2;
				return path == expected && exec == "/nonexistent/good" ? 0 : 3;
			},
			&peakKiB);
		ASSERT_EQ(status, 0);
		EXPECT_LT(peakKiB, 256 * 1024);
		// Now that the walk is known to end, Launch itself returns: the entry's program is missing.
		EXPECT_EQ(be_roster->Launch(kSignature), B_LAUNCH_FAILED);
	}
}

TEST_F(DesktopEntries, AnEntryAtTheLimitsIsRead_OneByteMoreIsNot)
{
	const std::string head = std::string("[Desktop Entry]\nType=Application\nMimeType=")
		+ kSignature + "\n";
	// An Exec line of 64 KiB, in a file of 1 MiB.
	const std::string exec = "/nonexistent/edge " + std::string(64 * 1024 - 5 - 18, 'x');
	const std::string line = "Exec=" + exec + "\n";
	const std::string padding((1 << 20) - head.size() - line.size(), '#');
	const std::string path = fEnvironment.Applications() + "/edge.desktop";
	Write(path, head + line + padding);
	// Compared as a truth: a failure would print the 64 KiB line.
	EXPECT_TRUE(Found() == "edge.desktop " + exec);
	Write(path, head + "Exec=" + exec + "x\n" + padding.substr(1));
	EXPECT_TRUE(Found().empty());
	Write(path, head + line + padding + "#");
	EXPECT_TRUE(Found().empty());
}
