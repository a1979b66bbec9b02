#include "ReaderTestSupport.h"

#include <FunctionReader.h>

#include <ConfigurationNode.h>
#include <FunctionNode.h>

#include <memory>

namespace {

class FunctionReader : public ReaderTest {
protected:
	void SetUp() override
	{
		ReaderTest::SetUp();
		fConfiguration.SetString(&fConfiguration.members.signature, "S");
		SpecifierNode* window = new SpecifierNode;
		window->SetTitle("Window");
		window->index = 0;
		window->hasIndex = 1;
		fConfiguration.members.specifiers.AddTail(window);
		currentConfiguration = &fConfiguration;
	}

	// Reads one function line as a tab block does: split at the last "=", then the body.
	std::unique_ptr<FunctionNode> Read(const char* text)
	{
		char name[kConfigLineSize];
		char* cursor = TrimBlanks(Line(text));
		if (!SplitAssignment(&cursor, name))
			return nullptr;
		return std::unique_ptr<FunctionNode>(ReadFunction(cursor, name));
	}

	ConfigurationNode fConfiguration;
};

void ExpectSharedWindow(const FunctionNode& function)
{
	ASSERT_EQ(function.specifiers.HowMany(), 1);
	const SpecifierNode* copy = function.specifiers.First();
	EXPECT_STREQ(copy->title, "Window");
	EXPECT_EQ(copy->index, 0);
	EXPECT_EQ(copy->hasIndex, 1);
}

TEST_F(FunctionReader, F1_SendMessageTakesDefaults)
{
	auto function = Read("Play = SendMessage 'PLAY'");
	ASSERT_NE(function, nullptr);
	EXPECT_STREQ(function->title, "Play");
	EXPECT_EQ(function->kind, 1);
	EXPECT_EQ(function->what, 1347174745u);
	EXPECT_EQ(function->repeat, 0);
	EXPECT_EQ(function->dataFields.HowMany(), 0);
	EXPECT_STREQ(function->signature, "S");
	EXPECT_NE(function->signature, fConfiguration.members.signature);
	ExpectSharedWindow(*function);
	EXPECT_NE(function->specifiers.First(), fConfiguration.members.specifiers.First());
	EXPECT_EQ(function->state, 1);
	EXPECT_EQ(Errors(), "");
}

TEST_F(FunctionReader, F2_RepeatWithOwnSpecifierAndField)
{
	auto function = Read(
		"Louder = Repeat SendMessage 'BSET' Specifier {\"Volume\"} AddInt32 \"data\" 5");
	ASSERT_NE(function, nullptr);
	EXPECT_EQ(function->repeat, 1);
	EXPECT_EQ(function->what, 1112753492u);
	ASSERT_EQ(function->specifiers.HowMany(), 1);
	EXPECT_STREQ(function->specifiers.First()->title, "Volume");
	EXPECT_EQ(function->specifiers.First()->hasIndex, 0);
	EXPECT_EQ(function->specifiers.First()->index, -1);
	ASSERT_EQ(function->dataFields.HowMany(), 1);
	const AddNode* field = function->dataFields.First();
	EXPECT_EQ(field->type, 5);
	EXPECT_STREQ(field->title, "data");
	EXPECT_EQ(field->value, 5);
	EXPECT_STREQ(function->signature, "S");
	EXPECT_EQ(Errors(), "");
}

TEST_F(FunctionReader, F3_LaunchWithoutStringTakesDefault)
{
	auto function = Read("Start = Launch");
	ASSERT_NE(function, nullptr);
	EXPECT_EQ(function->kind, 3);
	EXPECT_STREQ(function->signature, "S");
	EXPECT_EQ(Errors(), "");
}

TEST_F(FunctionReader, LaunchWithString_TrimsIt)
{
	auto function = Read("Start = Launch \"  application/x-vnd.Other \"");
	ASSERT_NE(function, nullptr);
	EXPECT_STREQ(function->signature, "application/x-vnd.Other");
	EXPECT_EQ(Errors(), "");
}

TEST_F(FunctionReader, F4_ExecuteKeepsInnerQuotes)
{
	auto function = Read("Info = Execute \"alert \"Hello\" ok\"");
	ASSERT_NE(function, nullptr);
	EXPECT_EQ(function->kind, 2);
	EXPECT_STREQ(function->command, "alert \"Hello\" ok");
	EXPECT_STREQ(function->signature, "S");
	ExpectSharedWindow(*function);
	EXPECT_EQ(Errors(), "");
}

TEST_F(FunctionReader, F6_SubCommandReceiverAndEmptySpecifier)
{
	auto function = Read(
		"Pick = SendMessage 'PICK' MessageReceiver \" application/x-vnd.Other \" Specifier");
	ASSERT_NE(function, nullptr);
	EXPECT_STREQ(function->signature, "application/x-vnd.Other");
	EXPECT_EQ(function->specifiers.HowMany(), 0);
	EXPECT_EQ(Errors(), "");
}

TEST_F(FunctionReader, F7_AddStringTrimsContent)
{
	auto function = Read("Name = SendMessage 42 AddString \"name\" \"  two words  \"");
	ASSERT_NE(function, nullptr);
	EXPECT_EQ(function->what, 42u);
	ASSERT_EQ(function->dataFields.HowMany(), 1);
	const AddNode* field = function->dataFields.First();
	EXPECT_EQ(field->type, 2);
	EXPECT_STREQ(field->title, "name");
	EXPECT_STREQ(field->string, "two words");
	EXPECT_EQ(Errors(), "");
}

TEST_F(FunctionReader, EveryFieldKind_InWrittenOrder)
{
	auto function = Read(
		"All = SendMessage -1 AddBool \" b \" true AddBool \"f\" false "
		"AddInt8 \"i8\" 300 AddInt16 \"i16\" 'ab' AddInt32 \"i32\" -7 AddString \"s\" \"\"");
	ASSERT_NE(function, nullptr);
	EXPECT_EQ(function->what, 0xffffffffu);
	struct Expected {
		int16 type;
		const char* title;
		int32 value;
	};
	const Expected expected[] = {{1, " b ", 1}, {1, "f", 0}, {3, "i8", 300}, {4, "i16", 0x6162},
		{5, "i32", -7}, {2, "s", 0}};
	const AddNode* field = function->dataFields.First();
	for (const Expected& want : expected) {
		ASSERT_NE(field, nullptr);
		EXPECT_EQ(field->type, want.type);
		EXPECT_STREQ(field->title, want.title);
		EXPECT_EQ(field->value, want.value);
		field = field->Next();
	}
	EXPECT_EQ(field, nullptr);
	EXPECT_STREQ(function->dataFields.First()->Next()->Next()->Next()->Next()->Next()->string, "");
	EXPECT_EQ(Errors(), "");
}

TEST_F(FunctionReader, SpecifierEntries_NeedNoSeparator)
{
	auto function = Read(
		"X = SendMessage 1 Specifier {\"A\", 1}{\"B\", \"n\"},{\"C\"} Specifier {\"D\"}");
	ASSERT_NE(function, nullptr);
	ASSERT_EQ(function->specifiers.HowMany(), 4);
	const SpecifierNode* d = function->specifiers.First()->Next()->Next()->Next();
	EXPECT_STREQ(d->title, "D");
	EXPECT_EQ(Errors(), "");
}

TEST_F(FunctionReader, SendMessageWithoutValue_IsZero)
{
	auto function = Read("Nothing = SendMessage");
	ASSERT_NE(function, nullptr);
	EXPECT_EQ(function->kind, 1);
	EXPECT_EQ(function->what, 0u);
	EXPECT_EQ(Errors(), "");
	EXPECT_FALSE(errorFlag);
}

TEST_F(FunctionReader, WithoutConfiguration_NoDefaults)
{
	currentConfiguration = nullptr;
	auto function = Read("Play = SendMessage 'PLAY'");
	ASSERT_NE(function, nullptr);
	EXPECT_EQ(function->signature, nullptr);
	EXPECT_EQ(function->specifiers.HowMany(), 0);
}

TEST_F(FunctionReader, AfterError_NoDefaults)
{
	auto function = Read("Mute = SendMessage 'BSET' AddBool \"data\" yes");
	ASSERT_NE(function, nullptr);
	EXPECT_EQ(function->signature, nullptr);
	EXPECT_EQ(function->specifiers.HowMany(), 0);
	EXPECT_EQ(function->dataFields.HowMany(), 0);
}

TEST_F(FunctionReader, F10_SplitAtLastSign)
{
	auto function = Read("Odd = SendMessage 'X' AddString \"expr\" \"a=b\"");
	ASSERT_NE(function, nullptr);
	EXPECT_STREQ(function->title, "Odd = SendMessage 'X' AddString \"expr\" \"a");
	EXPECT_EQ(Errors(), "Error at line 1: Invalid function command (b\")\n");
}

struct MessageCase {
	const char* line;
	const char* errors;
};

TEST_F(FunctionReader, Messages)
{
	const MessageCase cases[] = {
		{"Mute = SendMessage 'BSET' AddBool \"data\" yes",
			"AddBool should be given a boolean as argument 2\n"},
		{"Bad = SendMessage PLAY",
			"Invalid value\nSendMessage should get a value as first argument\n"},
		{"Twice = Repeat Repeat SendMessage 'X'", "Invalid function command (Repeat)\n"},
		{"Empty =", "Invalid function command ()\n"},
		{"Fly = Fly away", "Invalid function command (Fly)\n"},
		{"X = SendMessage 1 AddBool x true",
			"AddBool should be given a title string as argument 1\n"},
		{"X = SendMessage 1 AddBool x maybe",
			"AddBool should be given a title string as argument 1\n"
			"AddBool should be given a boolean as argument 2\n"},
		{"X = SendMessage 1 AddString x \"s\"",
			"AddString should be given a title string as argument 1\n"},
		{"X = SendMessage 1 AddString \"x\" s",
			"AddString should be given a string as argument 2\n"},
		{"X = SendMessage 1 AddInt8 x 1", "AddInt8 should be given a title string as argument 1\n"},
		{"X = SendMessage 1 AddInt8 \"x\" 1.5",
			"Invalid value\nAddInt8 should be given a value as argument 2\n"},
		{"X = SendMessage 1 AddInt16 x 1",
			"AddInt16 should be given a title string as argument 1\n"},
		{"X = SendMessage 1 AddInt16 \"x\" y",
			"Invalid value\nAddInt16 should be given a value as argument 2\n"},
		{"X = SendMessage 1 AddInt32 x 1",
			"AddInt32 should be given a title string as argument 1\n"},
		{"X = SendMessage 1 AddInt32 \"x\" 'ab",
			"Character value not ended (missing a ')\n"
			"AddInt32 should be given a value as argument 2\n"},
		{"X = SendMessage 1 MessageReceiver sig",
			"MessageReceiver should be given a string as argument\n"},
		{"X = SendMessage 1 Bogus", "Invalid SendMessage sub command (Bogus)\n"},
		// The loop stops at its next turn: nothing after the first faulty sub-command is read.
		{"X = SendMessage 1 Bogus AddBool x y", "Invalid SendMessage sub command (Bogus)\n"},
		{"X = Execute beep", "Execute should be given a string\n"},
		{"X = Execute", "Execute should be given a string\n"},
		{"X = SendMessage 'ab'c",
			"No space after character value ends (')\n"
			"Garbage after character value (after the ending ')\n"
			"SendMessage should get a value as first argument\n"},
		{"X = SendMessage 1 AddString \"a\"b \"c\"",
			"No space after string ends (\")\n"
			"AddString should be given a string as argument 2\n"},
		{"X = SendMessage 1 Specifier {\"A\" x}", "Garbage after title string\n"},
	};
	for (const MessageCase& test : cases) {
		SCOPED_TRACE(test.line);
		errorFlag = false;
		auto function = Read(test.line);
		ASSERT_NE(function, nullptr);
		std::string expected;
		for (const char* line = test.errors; *line != '\0';) {
			const char* end = strchr(line, '\n');
			expected += "Error at line 1: " + std::string(line, end + 1 - line);
			line = end + 1;
		}
		EXPECT_EQ(Errors(), expected);
		EXPECT_TRUE(errorFlag);
	}
}

TEST_F(FunctionReader, LongToken_MessageIsBounded)
{
	std::string line = "X = " + std::string(kConfigLineSize - 5, 'y');
	auto function = Read(line.c_str());
	ASSERT_NE(function, nullptr);
	std::string printed = Errors();
	EXPECT_EQ(printed.compare(0, 44, "Error at line 1: Invalid function command (y"), 0);
	EXPECT_LE(printed.size(), strlen("Error at line 1: ") + kConfigLineSize);
}

} // namespace
