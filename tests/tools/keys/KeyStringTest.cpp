// The text of a 'KEYS' message read into chords of keysyms.
#include <KeyString.h>

#include <gtest/gtest.h>

TEST(KeyString, ReadsChordsKeysymNamesAliasesAndCharacters)
{
	// Names of keys and modifiers match in either case, as "CTRL" and "return" show, but a single
	// character keeps its own: "A" must give XKB_KEY_A. A plus right after a separating plus is
	// the key itself, so "ctrl++" is Control with plus.
	struct Case {
		const char* text;
		std::vector<KeyChord> chords;
	};
	const Case cases[] = {
		{"ctrl+alt+Right", {{XKB_KEY_Control_L, XKB_KEY_Alt_L, XKB_KEY_Right}}},
		{"XF86AudioMute", {{XKB_KEY_XF86AudioMute}}},
		{"super", {{XKB_KEY_Super_L}}},
		{"Return", {{XKB_KEY_Return}}},
		{"  ctrl+c \t ctrl+v\n", {{XKB_KEY_Control_L, XKB_KEY_c}, {XKB_KEY_Control_L, XKB_KEY_v}}},
		{"CTRL+Shift+a", {{XKB_KEY_Control_L, XKB_KEY_Shift_L, XKB_KEY_a}}},
		{"return", {{XKB_KEY_Return}}},
		{"A", {{XKB_KEY_A}}},
		{"ctrl++", {{XKB_KEY_Control_L, XKB_KEY_plus}}},
		{"+", {{XKB_KEY_plus}}},
		{"/ \xc3\xa9", {{XKB_KEY_slash}, {XKB_KEY_eacute}}},
		{"alt+F4", {{XKB_KEY_Alt_L, XKB_KEY_F4}}},
	};
	for (const Case& item : cases) {
		std::vector<KeyChord> chords;
		std::string error;
		ASSERT_EQ(ParseKeyString(item.text, &chords, &error), B_OK) << item.text << ": " << error;
		EXPECT_EQ(chords, item.chords) << item.text;
	}
}

TEST(KeyString, RefusesWhatNamesNoKeyAndSaysWhich)
{
	// The text is a std::string because one case holds a NUL. A plain C string would end there and
	// leave "a", which is a valid key.
	struct Case {
		std::string text;
		const char* reason;
	};
	const Case cases[] = {
		{"", "no keys"},
		{" \t ", "no keys"},
		{"ctrl+", "a key is missing in \"ctrl+\""},
		{"+a", "a key is missing"},
		{"ctrl++alt", "a key is missing"},
		{"ctrl+Nonsense", "no key is named \"Nonsense\""},
		{"ab", "no key is named \"ab\""},
		{std::string("a\0b", 3), "no key is named"},
		{"\x01", "no key is named"},
		{"\xc3", "no key is named"},
		{"a+b+c+d+e+f+g+h+i", "more than 8 keys"},
	};
	// Each reason is only searched for within the error, so the words around it may change.
	for (const Case& item : cases) {
		std::vector<KeyChord> chords;
		std::string error;
		EXPECT_EQ(ParseKeyString(item.text, &chords, &error), B_BAD_VALUE) << item.text;
		EXPECT_NE(error.find(item.reason), std::string::npos) << item.text << ": " << error;
	}
	std::string many;
	// 129 chords is one past the limit, just as the nine keys a to i are one past eight.
	for (int i = 0; i < 129; i++)
		many += "a ";
	std::vector<KeyChord> chords;
	std::string error;
	EXPECT_EQ(ParseKeyString(many, &chords, &error), B_BAD_VALUE);
	EXPECT_NE(error.find("more than 128 chords"), std::string::npos) << error;
}
