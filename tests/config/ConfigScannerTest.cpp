/*
 * Feeds single lines to the functions that take a configuration line apart into names, tokens,
 * values and specifier entries, with no file involved. They work on a writable line from Line(),
 * and several move the caller's cursor, so the tests check where the cursor stops as well as the
 * result. Faults go through ReportError, which prints the text with the current lineNumber and
 * sets errorFlag. Errors() returns only what was printed since its last call, and the tables clear
 * errorFlag themselves before each row.
 */
#include "ReaderTestSupport.h"

#include <ScriptingTargetNode.h>

#include <memory>
#include <vector>

namespace {

class ConfigScanner : public ReaderTest {};

// Splits a line to its end. The empty token that marks the end is kept in the result, so a test
// also sees that nothing follows. The limit of ten keeps a NextToken that stops advancing from
// looping for ever.
std::vector<std::string> Tokens(char* line)
{
	std::vector<std::string> tokens;
	char* cursor = line;
	for (int i = 0; i < 10; i++) {
		std::string token = NextToken(&cursor);
		tokens.push_back(token);
		if (token.empty())
			break;
	}
	return tokens;
}

TEST_F(ConfigScanner, ReportError_PrintsLineNumberAndSetsFlag)
{
	lineNumber = 7;
	ReportError("Invalid value");
	EXPECT_EQ(Errors(), "Error at line 7: Invalid value\n");
	EXPECT_TRUE(errorFlag);
	ReportError("Invalid value");
	EXPECT_EQ(Errors(), "Error at line 7: Invalid value\n");
}

TEST_F(ConfigScanner, ReportError_LongArgumentIsCutNotOverrun)
{
	// The token is as long as a line's text can be, so with the words around it the message cannot
	// fit. The cut falls among the x's and takes the closing bracket, but the line feed is still
	// printed.
	std::string token(kConfigLineSize - 1, 'x');
	ReportError("Invalid function command (%s)", token.c_str());
	std::string printed = Errors();
	std::string prefix = "Error at line 1: Invalid function command (";
	ASSERT_EQ(printed.compare(0, prefix.size(), prefix), 0);
	// The message itself holds at most kConfigLineSize - 1 bytes.
	EXPECT_EQ(printed.size(), strlen("Error at line 1: ") + kConfigLineSize - 1 + 1);
	EXPECT_EQ(printed.back(), '\n');
}

TEST_F(ConfigScanner, TrimBlanks)
{
	EXPECT_STREQ(TrimBlanks(Line(" \t a b \t ")), "a b");
	EXPECT_STREQ(TrimBlanks(Line(" \t  ")), "");
	EXPECT_STREQ(TrimBlanks(Line("")), "");
	EXPECT_STREQ(TrimBlanks(Line("x")), "x");
}

// The last = splits the line, so a value cannot contain one, while a name can. The name comes back
// without blanks around it; the value keeps its own. Without a sign neither the cursor nor the
// text changes, so the caller can still read the line in another way.
TEST_F(ConfigScanner, SplitAssignment_AtTheLastSign)
{
	char name[kConfigLineSize];
	char* cursor = Line("a=b=c");
	ASSERT_TRUE(SplitAssignment(&cursor, name));
	EXPECT_STREQ(name, "a=b");
	EXPECT_STREQ(cursor, "c");

	cursor = Line("  Name \t=  value ");
	ASSERT_TRUE(SplitAssignment(&cursor, name));
	EXPECT_STREQ(name, "Name");
	EXPECT_STREQ(cursor, "  value ");

	char* line = Line("no sign here");
	cursor = line;
	EXPECT_FALSE(SplitAssignment(&cursor, name));
	EXPECT_EQ(cursor, line);
	EXPECT_STREQ(line, "no sign here");
}

// Tokens keep their quotes, and blanks inside quotes do not split them. An unclosed quote takes
// the rest of the line without a message; it is left to the code that reads the token to report
// it.
TEST_F(ConfigScanner, NextToken_Cases)
{
	EXPECT_EQ(Tokens(Line("SendMessage 'BSET' Specifier")),
		(std::vector<std::string>{"SendMessage", "'BSET'", "Specifier", ""}));
	// A tab does not end a word.
	EXPECT_EQ(Tokens(Line("AddBool\t\"x\"")), (std::vector<std::string>{"AddBool\t\"x\"", ""}));
	EXPECT_EQ(Tokens(Line("\"a b\" next")), (std::vector<std::string>{"\"a b\"", "next", ""}));
	EXPECT_EQ(Tokens(Line("\"open")), (std::vector<std::string>{"\"open", ""}));
	EXPECT_EQ(Tokens(Line("'a b'\t x")), (std::vector<std::string>{"'a b'", "x", ""}));
	EXPECT_EQ(Tokens(Line("   ")), (std::vector<std::string>{""}));
	EXPECT_EQ(Errors(), "");
	EXPECT_FALSE(errorFlag);
}

TEST_F(ConfigScanner, NextToken_GluedStringIsReported)
{
	char* cursor = Line("\"ab\"cd");
	std::string token = NextToken(&cursor);
	// The glued text is part of the token and also still ahead of the cursor, so it would be met
	// twice. The message is what marks the line as faulty.
	EXPECT_EQ(token, "\"ab\"cd");
	EXPECT_STREQ(cursor, "cd");
	EXPECT_EQ(Errors(), "Error at line 1: No space after string ends (\")\n");

	cursor = Line("'ab'cd");
	NextToken(&cursor);
	EXPECT_EQ(Errors(), "Error at line 1: No space after character value ends (')\n");
}

TEST_F(ConfigScanner, IsQuotedString)
{
	char* content = nullptr;
	// The content runs to the last quote, so inner quotes and blanks stay in it. A single quote
	// alone passes as an empty string.
	EXPECT_TRUE(IsQuotedString(Line("\"a \"b\" \""), &content));
	EXPECT_STREQ(content, "a \"b\" ");
	EXPECT_TRUE(IsQuotedString(Line("\""), &content));
	EXPECT_STREQ(content, "");
	EXPECT_TRUE(IsQuotedString(Line("\"\""), &content));
	EXPECT_STREQ(content, "");
	EXPECT_FALSE(IsQuotedString(Line("\"open"), &content));
	EXPECT_FALSE(IsQuotedString(Line("word\""), &content));
	EXPECT_FALSE(IsQuotedString(Line(""), &content));
}

struct ValueCase {
	const char* token;
	bool valid;
	int32 value;
	const char* errors;
};

TEST_F(ConfigScanner, ReadValue_Table)
{
	// Characters are packed by shifting in eight bits at a time: 'ab' is 0x61 * 256 + 0x62 =
	// 0x6162, and with 'abcde' the first byte is pushed out, leaving 0x62636465. A byte counts as
	// signed, so 0xe9 gives 233 - 256 = -23. Decimal numbers beyond 32 bits stop at the nearest
	// limit, and a sign without digits is 0.
	const ValueCase cases[] = {
		{"-12", true, -12, ""},
		{"+", true, 0, ""},
		{"-", true, 0, ""},
		{"", true, 0, ""},
		{"12 ", true, 12, ""},
		{"42", true, 42, ""},
		{"99999999999", true, INT32_MAX, ""},
		{"-99999999999", true, INT32_MIN, ""},
		{"1.5", false, 0, "Error at line 1: Invalid value\n"},
		{"0x10", false, 0, "Error at line 1: Invalid value\n"},
		{"12abc", false, 0, "Error at line 1: Invalid value\n"},
		{"+-1", false, 0, "Error at line 1: Invalid value\n"},
		{"'BSET'", true, 1112753492, ""},
		{"'a'", true, 97, ""},
		{"''", true, 0, ""},
		{"'abcde'", true, 0x62636465, ""},
		{"'\xe9'", true, -23, ""},
		{"'ab' ", true, 0x6162, ""},
		{"'ab'x", false, 0,
			"Error at line 1: Garbage after character value (after the ending ')\n"},
		{"'ab", false, 0, "Error at line 1: Character value not ended (missing a ')\n"},
		{"'", false, 0, "Error at line 1: Character value not ended (missing a ')\n"},
	};
	for (const ValueCase& test : cases) {
		SCOPED_TRACE(test.token);
		errorFlag = false;
		// No row expects 12345, so a value that was never written shows up as a failure.
		int32 value = 12345;
		EXPECT_EQ(ReadValue(Line(test.token), &value), test.valid);
		if (test.valid) {
			EXPECT_EQ(value, test.value);
		}
		EXPECT_EQ(Errors(), test.errors);
		EXPECT_EQ(errorFlag, !test.valid);
	}
}

// ReadSpecifierEntry leaves the new node to its caller; the pointer frees it also when an
// assertion ends the test early.
std::unique_ptr<SpecifierNode> Entry(char** cursor)
{
	return std::unique_ptr<SpecifierNode>(ReadSpecifierEntry(cursor));
}

TEST_F(ConfigScanner, ReadSpecifierEntry_IndexThenTitleOnly)
{
	char* cursor = Line("{ \"Window\" , 'abcd' } , {\"View\"}");
	auto first = Entry(&cursor);
	ASSERT_NE(first, nullptr);
	EXPECT_STREQ(first->title, "Window");
	EXPECT_EQ(first->index, 1633837924);
	EXPECT_EQ(first->hasIndex, 1);
	EXPECT_EQ(first->string, nullptr);
	EXPECT_EQ(first->state, 1);
	// The comma between entries and the blanks around it are consumed too, so the cursor is ready
	// for the next call.
	EXPECT_STREQ(cursor, "{\"View\"}");
	auto second = Entry(&cursor);
	ASSERT_NE(second, nullptr);
	EXPECT_STREQ(second->title, "View");
	EXPECT_EQ(second->index, -1);
	EXPECT_EQ(second->hasIndex, 0);
	EXPECT_EQ(second->string, nullptr);
	EXPECT_STREQ(cursor, "");
	EXPECT_EQ(Errors(), "");
}

TEST_F(ConfigScanner, ReadSpecifierEntry_Name)
{
	char* cursor = Line("{\"Window\", \"Main window\"}");
	auto entry = Entry(&cursor);
	ASSERT_NE(entry, nullptr);
	EXPECT_STREQ(entry->string, "Main window");
	EXPECT_EQ(entry->hasIndex, 0);
	EXPECT_EQ(entry->index, -1);
	EXPECT_EQ(Errors(), "");
}

TEST_F(ConfigScanner, ReadSpecifierEntry_Numbers)
{
	// A negative index is valid, so hasIndex, and not the sign of index, tells whether one was
	// given; -1 is also what an entry without an index holds. Entries may follow each other
	// without a comma.
	char* cursor = Line("{\"Item\", -3 }{\"Next\",7}");
	auto first = Entry(&cursor);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->index, -3);
	EXPECT_EQ(first->hasIndex, 1);
	auto second = Entry(&cursor);
	ASSERT_NE(second, nullptr);
	EXPECT_EQ(second->index, 7);
	EXPECT_EQ(Errors(), "");
}

// `node` says whether an entry comes back in spite of the fault, and `rest` is the text left at
// the cursor.
struct EntryCase {
	const char* line;
	bool node;
	const char* errors;
	const char* rest;
};

TEST_F(ConfigScanner, ReadSpecifierEntry_Faults)
{
	const EntryCase cases[] = {
		{"{\"Window\",}", true,
			"Error at line 1: Nothing between the comma (,) and the end of entry (})\n", ""},
		{"{\"Window", true,
			"Error at line 1: Title string not ended\n"
			"Error at line 1: Garbage after title string\n",
			""},
		{"{\"W\", \"name}", true,
			"Error at line 1: Name (second string in specifier entry) not ended\n"
			"Error at line 1: Garbage in the end of a specifier entry\n",
			""},
		{"{\"W\", 'ab}", true,
			"Error at line 1: Character value not ended (missing a ')\n"
			"Error at line 1: Garbage in the end of a specifier entry\n",
			""},
		{"{\"W\", abc}", true, "Error at line 1: Garbage in the end of a specifier entry\n",
			"abc}"},
		{"{\"W\" x}", true, "Error at line 1: Garbage after title string\n", "x}"},
		{"{ 5}", false,
			"Error at line 1: Every specifier must get a title (string) as first argument\n", "5}"},
	};
	for (const EntryCase& test : cases) {
		SCOPED_TRACE(test.line);
		errorFlag = false;
		char* cursor = Line(test.line);
		auto entry = Entry(&cursor);
		EXPECT_EQ(entry != nullptr, test.node);
		EXPECT_EQ(Errors(), test.errors);
		EXPECT_STREQ(cursor, test.rest);
		// Most of these rows return a node, so a caller cannot tell a fault from the pointer and
		// has to look at errorFlag.
		EXPECT_TRUE(errorFlag);
	}
}

TEST_F(ConfigScanner, ReadSpecifierEntry_FaultyEntriesStillCarryWhatWasRead)
{
	char* cursor = Line("{\"Window\",}");
	auto empty = Entry(&cursor);
	ASSERT_NE(empty, nullptr);
	EXPECT_STREQ(empty->title, "Window");
	EXPECT_EQ(empty->hasIndex, 0);

	cursor = Line("{\"W\", abc}");
	auto notNumber = Entry(&cursor);
	ASSERT_NE(notNumber, nullptr);
	// An argument without quotes is taken as a number, so abc leaves the same index and hasIndex
	// as a real index 0. Only the reported error tells them apart.
	EXPECT_EQ(notNumber->index, 0);
	EXPECT_EQ(notNumber->hasIndex, 1);

	cursor = Line("{\"W\", \"open name");
	auto openName = Entry(&cursor);
	ASSERT_NE(openName, nullptr);
	EXPECT_STREQ(openName->string, "open name");
}

// The caller has to skip leading blanks first. Null with errorFlag clear and the cursor unmoved
// means that no entry starts here, unlike the null for "{ 5}", which comes with a message.
TEST_F(ConfigScanner, ReadSpecifierEntry_WithoutBraceConsumesNothing)
{
	char* line = Line("  {\"W\"}");
	char* cursor = line;
	EXPECT_EQ(ReadSpecifierEntry(&cursor), nullptr);
	EXPECT_EQ(cursor, line);
	EXPECT_EQ(Errors(), "");
	EXPECT_FALSE(errorFlag);
}

} // namespace
