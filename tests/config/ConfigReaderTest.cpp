#include "ReaderTestSupport.h"

#include <ConfigReader.h>
#include <RFile.h>
#include <TestSupport.h>

#include <Errors.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using tovaris_test::TempDir;

namespace {

struct ConfigurationDeleter {
	void operator()(ConfigurationNode* node) const { delete node; }
};
typedef std::unique_ptr<ConfigurationNode, ConfigurationDeleter> ConfigurationPointer;

class ConfigReader : public ReaderTest {
protected:
	ConfigurationPointer Load(const std::string& contents)
	{
		std::string path = fDir.Write("test.zepc", contents);
		return ConfigurationPointer(GetConfiguration(path.c_str()));
	}

	TempDir fDir;
};

const TabNode* TabAt(const ConfigurationNode& configuration, int index)
{
	const TabNode* tab = configuration.members.tabs.First();
	while (tab != nullptr && index-- > 0)
		tab = tab->Next();
	return tab;
}

const FunctionNode* FunctionAt(const TabNode* tab, int index)
{
	const FunctionNode* function = tab->members.functions.First();
	while (function != nullptr && index-- > 0)
		function = function->Next();
	return function;
}

TEST_F(ConfigReader, WorkedExample)
{
	ConfigurationPointer configuration(GetConfiguration(CONFIG_FIXTURES "/worked-example.zepc"));
	ASSERT_NE(configuration, nullptr);
	EXPECT_EQ(Errors(), "");
	EXPECT_EQ(currentConfiguration, nullptr);
	const ConfigurationNode::Members& members = configuration->members;
	EXPECT_STREQ(members.signature, "application/x-vnd.Demo-Player");
	EXPECT_FALSE(members.defaultAutoStart);
	ASSERT_EQ(members.specifiers.HowMany(), 1);
	EXPECT_STREQ(members.specifiers.First()->title, "Window");
	EXPECT_EQ(members.specifiers.First()->index, 0);
	EXPECT_EQ(members.specifiers.First()->hasIndex, 1);
	ASSERT_EQ(members.tabs.HowMany(), 2);

	const TabNode* playback = TabAt(*configuration, 0);
	EXPECT_STREQ(playback->members.title, "Playback");
	ASSERT_EQ(playback->members.functions.HowMany(), 3);
	const FunctionNode* play = FunctionAt(playback, 0);
	EXPECT_STREQ(play->title, "Play");
	EXPECT_EQ(play->kind, 1);
	EXPECT_EQ(play->what, 1347174745u);
	EXPECT_STREQ(play->signature, "application/x-vnd.Demo-Player");
	ASSERT_EQ(play->specifiers.HowMany(), 1);
	EXPECT_STREQ(play->specifiers.First()->title, "Window");
	const FunctionNode* louder = FunctionAt(playback, 1);
	EXPECT_EQ(louder->repeat, 1);
	EXPECT_EQ(louder->what, 1112753492u);
	ASSERT_EQ(louder->specifiers.HowMany(), 1);
	EXPECT_STREQ(louder->specifiers.First()->title, "Volume");
	ASSERT_EQ(louder->dataFields.HowMany(), 1);
	EXPECT_EQ(louder->dataFields.First()->type, 5);
	EXPECT_EQ(louder->dataFields.First()->value, 5);
	const FunctionNode* start = FunctionAt(playback, 2);
	EXPECT_STREQ(start->title, "Start player");
	EXPECT_EQ(start->kind, 3);
	EXPECT_STREQ(start->signature, "application/x-vnd.Demo-Player");

	const TabNode* system = TabAt(*configuration, 1);
	EXPECT_STREQ(system->members.title, "System");
	ASSERT_EQ(system->members.functions.HowMany(), 1);
	const FunctionNode* beep = FunctionAt(system, 0);
	EXPECT_EQ(beep->kind, 2);
	EXPECT_STREQ(beep->command, "beep");
	EXPECT_STREQ(beep->signature, "application/x-vnd.Demo-Player");
	EXPECT_EQ(beep->specifiers.HowMany(), 1);
}

TEST_F(ConfigReader, OnlyLineFeed_IsEmptyValidConfiguration)
{
	ConfigurationPointer configuration = Load("\n");
	ASSERT_NE(configuration, nullptr);
	EXPECT_EQ(configuration->members.tabs.HowMany(), 0);
	EXPECT_EQ(configuration->members.signature, nullptr);
	EXPECT_EQ(configuration->members.specifiers.HowMany(), 0);
	EXPECT_EQ(Errors(), "");
}

TEST_F(ConfigReader, BlankAndCommentLinesOnly_AreValid)
{
	ConfigurationPointer configuration = Load("  \n// a comment\n\t\n//\n");
	ASSERT_NE(configuration, nullptr);
	EXPECT_EQ(Errors(), "");
}

TEST_F(ConfigReader, NothingToRead_GivesNullWithoutMessage)
{
	EXPECT_EQ(Load(""), nullptr);
	EXPECT_EQ(GetConfiguration(fDir.File("missing.zepc").c_str()), nullptr);
	EXPECT_EQ(GetConfiguration(""), nullptr);
	EXPECT_EQ(GetConfiguration(static_cast<const char*>(nullptr)), nullptr);
	// A folder, a path through a file, and an open file whose reads fail (this process's own
	// memory at address 0): none can be read, also for root.
	EXPECT_EQ(GetConfiguration(fDir.Path().c_str()), nullptr);
	std::string file = fDir.Write("plain", "MessageReceiver = \"x\"\n");
	EXPECT_EQ(GetConfiguration((file + "/under").c_str()), nullptr);
	EXPECT_EQ(GetConfiguration("/proc/self/mem"), nullptr);
	// Carriage returns never end a line, so a file of them alone holds no line.
	EXPECT_EQ(Load("\r\r\r\r"), nullptr);
	EXPECT_EQ(Errors(), "");
}

TEST_F(ConfigReader, Fifo_DoesNotHang)
{
	std::string path = fDir.File("fifo.zepc");
	ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
	EXPECT_EQ(GetConfiguration(path.c_str()), nullptr);
	EXPECT_EQ(Errors(), "");
}

TEST_F(ConfigReader, LinkToADevice_IsNotRead)
{
	// /dev/zero gives empty lines for ever: only a regular file is read.
	std::string path = fDir.File("zero.zepc");
	ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0);
	EXPECT_EQ(GetConfiguration(path.c_str()), nullptr);
	EXPECT_EQ(Errors(), "");
}

// Sparse files: their size costs no disk. One byte over the bound, and a size that would take
// minutes to read, are refused unread; a file of exactly the bound is read to its end.
TEST_F(ConfigReader, SizeBound_LargerFileIsRefusedUnread_WithFileTooLarge)
{
	const std::string firstLine = "Tab Keys {\n\tMark = Execute \"true\"\n}\n";
	struct Case {
		off_t size;
		bool accepted;
	} cases[] = {
		{kMaxConfigurationFileSize, true},
		{kMaxConfigurationFileSize + 1, false},
		{(off_t)200 << 30, false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.size);
		std::string path = fDir.Write("sparse.zepc", firstLine);
		ASSERT_EQ(truncate(path.c_str(), c.size), 0);
		ConfigurationPointer configuration(GetConfiguration(path.c_str()));
		EXPECT_EQ(configuration != nullptr, c.accepted);
		EXPECT_EQ(LastConfigurationReadStatus(), c.accepted ? B_OK : status_from_errno(EFBIG));
		EXPECT_STREQ(LastConfigurationError(), "");
		EXPECT_EQ(Errors(), c.accepted ? "" : path + ": File too large\n");
	}
}

TEST_F(ConfigReader, FileThatGrowsPastTheBoundWhileRead_IsRefused)
{
	// The bound as the reader's buffer sees it: a file larger than its readLimit.
	RFile file;
	file.readLimit = 4;
	std::string path = fDir.Write("grown.zepc", "abcdefgh");
	ASSERT_TRUE(file.InitBuff());
	ASSERT_EQ(file.SetTo(path.c_str(), B_READ_ONLY), B_OK);
	char line[16];
	ASSERT_TRUE(file.ReadString(line, sizeof(line)));
	EXPECT_STREQ(line, "abcd");
	EXPECT_TRUE(file.overLimit);

	RFile exact;
	exact.readLimit = 8;
	ASSERT_TRUE(exact.InitBuff());
	ASSERT_EQ(exact.SetTo(path.c_str(), B_READ_ONLY), B_OK);
	ASSERT_TRUE(exact.ReadString(line, sizeof(line)));
	EXPECT_STREQ(line, "abcdefgh");
	EXPECT_FALSE(exact.overLimit);
}

TEST_F(ConfigReader, TwoArgumentForm_FillsGivenNode)
{
	std::string path = fDir.Write("a.zepc", "DefaultAutoStart = true\n");
	ConfigurationNode node;
	EXPECT_TRUE(GetConfiguration(&node, path.c_str()));
	EXPECT_TRUE(node.members.defaultAutoStart);
	EXPECT_EQ(currentConfiguration, nullptr);
	EXPECT_EQ(lineNumber, 1);

	path = fDir.Write("b.zepc", "DefaultAutoStart = false\nbogus\n");
	EXPECT_FALSE(GetConfiguration(&node, path.c_str()));
	EXPECT_FALSE(node.members.defaultAutoStart);
	EXPECT_TRUE(errorFlag);
	EXPECT_EQ(Errors(), "Error at line 2: Syntax error\n");
}

TEST_F(ConfigReader, SpecifiersTwice_EachFunctionKeepsItsCopies)
{
	ConfigurationPointer configuration = Load(
		"Specifiers = {\"First\"}\n"
		"Tab A {\n"
		"X = SendMessage 1\n"
		"}\n"
		"Specifiers = {\"Second\", 2} , {\"Third\", \"name\"}\n"
		"Tab B {\n"
		"Y = SendMessage 2\n"
		"}\n");
	ASSERT_NE(configuration, nullptr);
	ASSERT_EQ(configuration->members.specifiers.HowMany(), 2);
	EXPECT_STREQ(configuration->members.specifiers.First()->title, "Second");
	const FunctionNode* x = FunctionAt(TabAt(*configuration, 0), 0);
	ASSERT_EQ(x->specifiers.HowMany(), 1);
	EXPECT_STREQ(x->specifiers.First()->title, "First");
	const FunctionNode* y = FunctionAt(TabAt(*configuration, 1), 0);
	ASSERT_EQ(y->specifiers.HowMany(), 2);
	EXPECT_EQ(y->specifiers.First()->index, 2);
	EXPECT_STREQ(y->specifiers.First()->Next()->string, "name");
}

TEST_F(ConfigReader, SpecifiersSetting_EmptyAndTrailingText)
{
	ConfigurationPointer configuration = Load("Specifiers = {\"A\"}\nSpecifiers =\n");
	ASSERT_NE(configuration, nullptr);
	EXPECT_EQ(configuration->members.specifiers.HowMany(), 0);

	configuration = Load("Specifiers = {\"A\"} junk {\"B\"}\n");
	ASSERT_NE(configuration, nullptr);
	EXPECT_EQ(configuration->members.specifiers.HowMany(), 1);
	EXPECT_EQ(Errors(), "");
}

TEST_F(ConfigReader, ReceiverAfterTabs_GivesNoFunctionADefault)
{
	ConfigurationPointer configuration = Load(
		"Tab A {\nX = SendMessage 1\n}\nMessageReceiver = \"application/x-vnd.Late\"\n");
	ASSERT_NE(configuration, nullptr);
	EXPECT_STREQ(configuration->members.signature, "application/x-vnd.Late");
	EXPECT_EQ(FunctionAt(TabAt(*configuration, 0), 0)->signature, nullptr);
}

TEST_F(ConfigReader, ReceiverSetting_KeepsBlanksInsideQuotes)
{
	ConfigurationPointer configuration = Load("MessageReceiver =  \" a b \"  \n");
	ASSERT_NE(configuration, nullptr);
	EXPECT_STREQ(configuration->members.signature, " a b ");
}

TEST_F(ConfigReader, TabHeaders)
{
	ConfigurationPointer configuration = Load("Tab   Two  words \t {\n}\nTab {\n}\nTab\tT{\n}\n");
	ASSERT_NE(configuration, nullptr);
	EXPECT_STREQ(TabAt(*configuration, 0)->members.title, "Two  words");
	ASSERT_NE(TabAt(*configuration, 1)->members.title, nullptr);
	EXPECT_STREQ(TabAt(*configuration, 1)->members.title, "");
	EXPECT_STREQ(TabAt(*configuration, 2)->members.title, "T");
	EXPECT_EQ(Errors(), "");
}

TEST_F(ConfigReader, TabBlockToEndOfFile_IsKept)
{
	ConfigurationPointer configuration = Load("Tab A {\nX = Launch\nY = Launch");
	ASSERT_NE(configuration, nullptr);
	ASSERT_EQ(configuration->members.tabs.HowMany(), 1);
	EXPECT_EQ(TabAt(*configuration, 0)->members.functions.HowMany(), 2);
}

TEST_F(ConfigReader, CrLfLines_Work)
{
	ConfigurationPointer configuration = Load(
		"MessageReceiver = \"sig\"\r\nTab A {\r\nX = Launch\r\n}\r\n");
	ASSERT_NE(configuration, nullptr);
	EXPECT_STREQ(FunctionAt(TabAt(*configuration, 0), 0)->signature, "sig");
}

struct FaultCase {
	const char* contents;
	const char* errors;
};

TEST_F(ConfigReader, Faults)
{
	const FaultCase cases[] = {
		{"// note a=b\n", "Error at line 1: Undefined variable (// note a)\n"},
		{"Tab Playback\n",
			"Error at line 1: Tab definition is missing a { at the end of line!\n"
			"Error at line 1: Syntax error\n"},
		{"Tabs x {\n", "Error at line 1: Syntax error\n"},
		{"Tab{\n", "Error at line 1: Syntax error\n"},
		{"Tab A {\n} // end\n", "Error at line 2: Syntax error\n"},
		{"Tab A {\nplain\n}\n", "Error at line 2: Syntax error\n"},
		{"\n\nbogus\nalso bogus\nTab {\n", "Error at line 3: Syntax error\n"},
		{"Tab A {\nX = Launch\n}\nTab B {\n\n// c\nY = Fly\n}\n",
			"Error at line 7: Invalid function command (Fly)\n"},
		{"MessageReceiver = sig\n", "Error at line 1: MessageReceiver should be given a string\n"},
		{"DefaultAutoStart = True\n",
			"Error at line 1: DefaultAutoStart should be given a boolean (true or false\n"},
		{"Colour = \"red\"\n", "Error at line 1: Undefined variable (Colour)\n"},
		{"Specifiers = {5}\n",
			"Error at line 1: Every specifier must get a title (string) as first argument\n"},
		// A CR alone does not end a line.
		{"A = 1\rB = 2\r", "Error at line 1: Undefined variable (A = 1B)\n"},
		// The part of a line past 1023 characters comes back as a line of its own.
		{nullptr, "Error at line 2: Syntax error\n"},
	};
	std::string longComment = "// " + std::string(1100, 'c') + "\n";
	for (const FaultCase& test : cases) {
		const char* contents = test.contents != nullptr ? test.contents : longComment.c_str();
		SCOPED_TRACE(contents);
		EXPECT_EQ(Load(contents), nullptr);
		EXPECT_EQ(Errors(), test.errors);
	}
}

TEST_F(ConfigReader, ReaderMessagesStandAsLines)
{
	// Each message is one line of its own, also when several come from one line.
	EXPECT_EQ(Load("Tab A {\nX = SendMessage 1 AddBool x maybe\n"), nullptr);
	EXPECT_EQ(Errors(),
		"Error at line 2: AddBool should be given a title string as argument 1\n"
		"Error at line 2: AddBool should be given a boolean as argument 2\n");
}

TEST_F(ConfigReader, LineOf1023Characters_IsOneLine)
{
	std::string comment = "//" + std::string(1021, 'c');
	ASSERT_EQ(comment.size(), 1023u);
	EXPECT_NE(Load(comment + "\n"), nullptr);
	EXPECT_NE(Load(comment), nullptr);
	// One more character, and the line's last character is consumed as the one that found the
	// room used up: the line still reads as one.
	EXPECT_NE(Load(comment + "c\n"), nullptr);
	EXPECT_EQ(Errors(), "");
}

TEST_F(ConfigReader, LongUndefinedName_MessageIsBounded)
{
	std::string name(1015, 'n');
	EXPECT_EQ(Load(name + " = 1\n"), nullptr);
	std::string printed = Errors();
	std::string prefix = "Error at line 1: Undefined variable (nnn";
	EXPECT_EQ(printed.compare(0, prefix.size(), prefix), 0);
	EXPECT_EQ(printed.size(), strlen("Error at line 1: ") + kConfigLineSize - 1 + 1);
}

TEST_F(ConfigReader, NulByte_EndsTheLineForTheReader)
{
	std::string contents = "MessageReceiver = \"sig\"";
	contents += '\0';
	contents += " garbage\nDefaultAutoStart = true\n";
	ConfigurationPointer configuration = Load(contents);
	ASSERT_NE(configuration, nullptr);
	EXPECT_STREQ(configuration->members.signature, "sig");
	EXPECT_TRUE(configuration->members.defaultAutoStart);
	EXPECT_EQ(Errors(), "");
}

TEST_F(ConfigReader, FailedLoad_DestroysPartialConfiguration)
{
	// Two tabs with functions and shared specifiers, then a fault: the sanitizer build sees any
	// record that is not freed.
	EXPECT_EQ(Load("Specifiers = {\"W\", 1}\nTab A {\nX = SendMessage 1 AddString \"a\" \"b\"\n}\n"
				   "Tab B {\nY = Execute \"c\"\nZ = Bogus\n"),
		nullptr);
	EXPECT_EQ(Errors(), "Error at line 7: Invalid function command (Bogus)\n");
}

// The lines the reader takes the file at `path` apart into, as it counts them for messages.
long ReaderLineCount(const std::string& path)
{
	RFile file;
	char line[kConfigLineSize];
	long count = 0;
	if (file.InitBuff() && file.SetTo(path.c_str(), B_READ_ONLY) == B_OK) {
		while (file.ReadString(line, sizeof(line)))
			count++;
	}
	return count;
}

// Checks that `errors` is made of whole lines "Error at line N: text" with a non-empty text, all
// of one line N of the file (the first fault ends the load), and returns how many there are.
int CheckErrorLines(const std::string& errors, long lineCount)
{
	const std::string prefix = "Error at line ";
	int count = 0;
	long firstNumber = -1;
	size_t start = 0;
	while (start < errors.size()) {
		size_t end = errors.find('\n', start);
		EXPECT_NE(end, std::string::npos) << "unended message: " << errors.substr(start);
		if (end == std::string::npos)
			break;
		std::string line = errors.substr(start, end - start);
		start = end + 1;
		count++;
		SCOPED_TRACE(line);
		if (line.compare(0, prefix.size(), prefix) != 0) {
			ADD_FAILURE() << "not an error line";
			continue;
		}
		const char* number = line.c_str() + prefix.size();
		char* after = nullptr;
		long lineNumber = strtol(number, &after, 10);
		EXPECT_TRUE(after != number && number[0] >= '1' && number[0] <= '9');
		EXPECT_GE(lineNumber, 1);
		EXPECT_LE(lineNumber, lineCount);
		EXPECT_EQ(std::string(after).compare(0, 2, ": "), 0);
		EXPECT_GT(strlen(after), 2u);
		if (firstNumber < 0)
			firstNumber = lineNumber;
		EXPECT_EQ(lineNumber, firstNumber);
	}
	return count;
}

TEST_F(ConfigReader, AnyBytes_GiveWellFormedErrorLines)
{
	// The fuzz target looks for crashes; this checks what random input prints, in the ordinary
	// suite. A load with messages fails; a failed load of a file with lines has messages.
	std::mt19937 random(1234);
	const char alphabet[] = "Tab{}=\"' ,\t\r\n/SendMessageAddInt32Specifier0123456789-+\x01\xff";
	int loadsWithErrors = 0;
	for (int round = 0; round < 300; round++) {
		std::string contents;
		size_t length = random() % 3000;
		for (size_t i = 0; i < length; i++) {
			if (random() % 4 == 0)
				contents += (char)(random() % 256);
			else
				contents += alphabet[random() % (sizeof(alphabet) - 1)];
		}
		ConfigurationPointer configuration = Load(contents);
		long lineCount = ReaderLineCount(fDir.File("test.zepc"));
		int errors = CheckErrorLines(Errors(), lineCount);
		EXPECT_EQ(configuration == nullptr, errors > 0 || lineCount == 0) << "round " << round;
		if (errors > 0)
			loadsWithErrors++;
	}
	// Random bytes are nearly never a valid configuration.
	EXPECT_GT(loadsWithErrors, 250);
}

} // namespace
