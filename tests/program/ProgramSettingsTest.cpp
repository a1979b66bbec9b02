/*
 * Checks how the notifications choice is read, changed, stored and given on the command line, and
 * how a notification's body is escaped. The text functions are tried on plain strings first: what
 * WithSetting writes is read back through SettingValue. The file test then runs SetNotifications
 * and NotificationsEnabled on a real path, which XDG_CONFIG_HOME moves into a temporary folder for
 * the test's duration. Most tests walk a table of cases, with a trace that names the failing row.
 */
#include <CommandLine.h>
#include <FailureNotifier.h>
#include <ProgramSettings.h>
#include <TestSupport.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

TEST(ProgramSettings, SettingValue_ReadsTheLastLineOfTheKey_AndSkipsCommentsAndOddLines)
{
	struct Case {
		const char* text;
		const char* expected;
	};
	// A key with nothing after the "=" gives the empty string, not the fallback: only a missing
	// key falls back. Spaces around key and value and a trailing "\r" are cut, so "  notifications
	// =  off \r\n" gives "off".
	const Case cases[] = {
		{"", "fallback"},
		{"notifications=off\n", "off"},
		{"  notifications =  off \r\n", "off"},
		{"notifications=off\nnotifications=on\n", "on"},
		{"# notifications=off\n", "fallback"},
		{"notifications\n", "fallback"},
		{"other=off\n", "fallback"},
		{"xnotifications=off\n", "fallback"},
		{"notifications=off", "off"},
		{"notifications=\n", ""},
	};
	for (const Case& each : cases) {
		SCOPED_TRACE(each.text);
		EXPECT_EQ(SettingValue(each.text, "notifications", "fallback"), each.expected);
	}
}

TEST(ProgramSettings, WithSetting_ReplacesTheKeysLinesByOne_AndKeepsTheOthers)
{
	struct Case {
		const char* text;
		const char* expected;
	};
	// The new line takes the place of the key's first line and later ones go: off, other=1, off
	// becomes on, other=1. A key not there yet is added at the end, after a newline if the last
	// line lacked one.
	const Case cases[] = {
		{"", "notifications=on\n"},
		{"notifications=off\n", "notifications=on\n"},
		{"# mine\nother = 1\nnotifications=off\n", "# mine\nother = 1\nnotifications=on\n"},
		{"notifications=off\nother=1\nnotifications=off\n", "notifications=on\nother=1\n"},
		{"other=1", "other=1\nnotifications=on\n"},
	};
	for (const Case& each : cases) {
		SCOPED_TRACE(each.text);
		std::string written = WithSetting(each.text, "notifications", "on");
		EXPECT_EQ(written, each.expected);
		// The empty fallback differs from "on", so a key that was not written cannot pass.
		EXPECT_EQ(SettingValue(written, "notifications", ""), "on");
	}
}

// The file as the command writes it and the window reads it: made when missing, its other lines
// kept. Something else in its place (a folder, a FIFO that no one writes) is left as it is, read
// as no choice, and waited for by no one.
TEST(ProgramSettings, File_IsMadeAndKeepsOtherLines_AndWhatIsNoFileIsLeftAlone)
{
	tovaris_test::TempDir home;
	tovaris_test::ScopedEnv config("XDG_CONFIG_HOME", home.Path().c_str());
	const std::string path = home.File("tovaris/tovaris.conf");
	// An assertion, because the calls below write to this path: the test must stop here if it lies
	// outside the temporary folder.
	ASSERT_EQ(ProgramSettingsPath(), path);
	auto set = [](bool on, std::string* error) {
		testing::internal::CaptureStdout();
		testing::internal::CaptureStderr();
		int status = SetNotifications(on);
		testing::internal::GetCapturedStdout();
		*error = testing::internal::GetCapturedStderr();
		return status;
	};
	std::string error;

	// No file exists yet, so this is the default: on.
	EXPECT_TRUE(NotificationsEnabled());
	EXPECT_EQ(set(false, &error), 0) << error;
	EXPECT_EQ(tovaris_test::ReadFile(path), "notifications=off\n");
	EXPECT_FALSE(NotificationsEnabled());
	home.Write("tovaris/tovaris.conf", "# mine\nnotifications=off\nother=1");
	EXPECT_EQ(set(true, &error), 0) << error;
	EXPECT_EQ(tovaris_test::ReadFile(path), "# mine\nnotifications=on\nother=1\n");
	EXPECT_TRUE(NotificationsEnabled());

	struct Case {
		const char* what;
		std::function<bool()> make;
		mode_t type;
		const char* reason;
	};
	const Case cases[] = {
		{"a folder", [&] { return mkdir(path.c_str(), 0700) == 0; }, S_IFDIR, "Is a directory"},
		{"a FIFO", [&] { return mkfifo(path.c_str(), 0600) == 0; }, S_IFIFO, "not a regular file"},
	};
	for (const Case& each : cases) {
		SCOPED_TRACE(each.what);
		// Clears what the step before left at the path, since mkdir and mkfifo fail on a name that
		// exists.
		std::filesystem::remove_all(path);
		ASSERT_TRUE(each.make());
		// With the FIFO, a plain blocking open for reading would hang here, as nothing opens it
		// for writing.
		EXPECT_TRUE(NotificationsEnabled());
		EXPECT_EQ(set(false, &error), 1);
		EXPECT_EQ(error, "tovaris: cannot read " + path + ": " + each.reason + "\n");
		struct stat info;
		ASSERT_EQ(lstat(path.c_str(), &info), 0);
		EXPECT_EQ(info.st_mode & S_IFMT, each.type);
	}
}

TEST(FailureNotifier, Body_ShowsMarkupCharactersAsThemselves)
{
	EXPECT_EQ(EscapeNotificationBody("\"Play\": no player"), "\"Play\": no player");
	EXPECT_EQ(EscapeNotificationBody("a <b> & c"), "a &lt;b&gt; &amp; c");
	// Text that already looks escaped is escaped again, so the reader sees the five characters
	// "&amp;" as they were.
	EXPECT_EQ(EscapeNotificationBody("&amp;"), "&amp;amp;");
	EXPECT_EQ(EscapeNotificationBody(""), "");
}

TEST(CommandLine, NotificationsOption_TakesOnOrOff_InEitherSpelling)
{
	struct Case {
		std::vector<const char*> arguments;
		bool accepted;
		Switch notifications;
		Switch autostart;
	};
	const Case cases[] = {
		{{"--notifications", "off"}, true, Switch::kOff, Switch::kNone},
		{{"--notifications=on"}, true, Switch::kOn, Switch::kNone},
		{{"--notifications", "on", "--autostart", "off"}, true, Switch::kOn, Switch::kOff},
		{{"--notifications"}, false, Switch::kNone, Switch::kNone},
		{{"--notifications", "maybe"}, false, Switch::kNone, Switch::kNone},
		{{"--notifications="}, false, Switch::kNone, Switch::kNone},
		{{"--notificationsoff"}, false, Switch::kNone, Switch::kNone},
	};
	for (const Case& each : cases) {
		std::vector<const char*> argv = {"tovaris"};
		argv.insert(argv.end(), each.arguments.begin(), each.arguments.end());
		SCOPED_TRACE(testing::PrintToString(each.arguments));
		CommandLine line;
		// Unlike main's argv, this array has no null after its last entry, so the parser must stop
		// at the count.
		EXPECT_EQ(ParseCommandLine((int)argv.size(), argv.data(), &line), each.accepted)
			<< line.error;
		EXPECT_EQ(line.error.empty(), each.accepted);
		// The switches of a refused line are not compared; kNone in those rows only fills the
		// field.
		if (each.accepted) {
			EXPECT_EQ(line.notifications, each.notifications);
			EXPECT_EQ(line.autostart, each.autostart);
		}
	}
}

} // namespace
