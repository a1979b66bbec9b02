// Launching by signature: the desktop entry found for a MIME type, its Exec line split without a
// shell, and the launch waiting for the program to register.
#include "RosterPrivate.h"
#include "RosterTestSupport.h"

#include <Messenger.h>

#include <gtest/gtest.h>

#include <fstream>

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
	ChildProcess launched(team);
	// Registered before Launch returned.
	EXPECT_TRUE(be_roster->IsRunning(kSignature));
	BMessenger messenger(kSignature);
	EXPECT_EQ(messenger.Team(), team);
	std::string log = folder + "/log-$HOME";
	std::vector<std::string> lines = WaitForLines(log, 1);
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_NE(lines[0].find("\"what\":1229867348"), std::string::npos) << lines[0];
	EXPECT_EQ(launched.Stop(), 0);
	EXPECT_FALSE(be_roster->IsRunning(kSignature));
}

TEST_F(DesktopEntries, LaunchFailsForNoEntryAProgramThatIsMissingOrOneThatFails)
{
	EXPECT_EQ(be_roster->Launch(kSignature), B_LAUNCH_FAILED_APP_NOT_FOUND);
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
	ChildProcess launched(team);
	EXPECT_TRUE(be_roster->IsRunning(kSignature));
	launched.Stop();
	EXPECT_FALSE(be_roster->IsRunning(kSignature));
}
