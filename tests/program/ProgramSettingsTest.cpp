#include <CommandLine.h>
#include <FailureNotifier.h>
#include <ProgramSettings.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(ProgramSettings, SettingValue_ReadsTheLastLineOfTheKey_AndSkipsCommentsAndOddLines)
{
	struct Case {
		const char* text;
		const char* expected;
	};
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
		EXPECT_EQ(SettingValue(written, "notifications", ""), "on");
	}
}

TEST(FailureNotifier, Body_ShowsMarkupCharactersAsThemselves)
{
	EXPECT_EQ(EscapeNotificationBody("\"Play\": no player"), "\"Play\": no player");
	EXPECT_EQ(EscapeNotificationBody("a <b> & c"), "a &lt;b&gt; &amp; c");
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
		EXPECT_EQ(ParseCommandLine((int)argv.size(), argv.data(), &line), each.accepted)
			<< line.error;
		EXPECT_EQ(line.error.empty(), each.accepted);
		if (each.accepted) {
			EXPECT_EQ(line.notifications, each.notifications);
			EXPECT_EQ(line.autostart, each.autostart);
		}
	}
}

} // namespace
