#include <ChildProcess.h>
#include <TestSupport.h>

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using tovaris_test::BinaryPath;
using tovaris_test::ReadFile;
using tovaris_test::TempDir;

namespace {

using ToolRun = tovaris_test::ChildRun;

// Runs tovaris-config with `arguments` and collects both output streams and the exit status.
ToolRun RunTool(const std::vector<std::string>& arguments)
{
	std::vector<std::string> argv = {BinaryPath("tovaris-config")};
	argv.insert(argv.end(), arguments.begin(), arguments.end());
	return tovaris_test::RunToEnd(argv);
}

const std::string kExample = CONFIG_FIXTURES "/worked-example.zepc";

TEST(ConfigTool, CheckGoodFile_PrintsSummary)
{
	ToolRun run = RunTool({"check", kExample});
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(run.out, kExample + ": 2 tabs, 4 functions\n");
	EXPECT_EQ(run.err, "");
}

TEST(ConfigTool, CheckSeveralFiles_FailsIfAnyFails)
{
	TempDir dir;
	std::string one = dir.Write("one.zepc", "Tab A {\nX = Launch\n}\n");
	std::string bad = dir.Write("bad.zepc", "\nTab A {\nX = Fly\n}\n");
	std::string missing = dir.File("missing.zepc");
	ToolRun run = RunTool({"check", one, bad, missing, dir.Path(), kExample});
	EXPECT_EQ(run.status, 1);
	EXPECT_EQ(run.out,
		one + ": 1 tab, 1 function\n" + bad + ": failed\n" + missing + ": failed (no such file)\n"
			+ dir.Path() + ": failed (is a folder)\n" + kExample + ": 2 tabs, 4 functions\n");
	EXPECT_EQ(run.err, "Error at line 3: Invalid function command (Fly)\n");
}

TEST(ConfigTool, CheckEmptyFile_SaysWhy)
{
	TempDir dir;
	std::string empty = dir.Write("empty.zepc", "");
	ToolRun run = RunTool({"check", empty});
	EXPECT_EQ(run.status, 1);
	EXPECT_EQ(run.out, empty + ": failed (no line could be read)\n");
}

TEST(ConfigTool, CheckOfWhatIsNoRegularFile_SaysSoAndFails)
{
	TempDir dir;
	std::string zero = dir.File("zero.zepc");
	std::string fifo = dir.File("fifo.zepc");
	ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	ToolRun run = RunTool({"check", zero, fifo, kExample});
	EXPECT_EQ(run.status, 1);
	EXPECT_EQ(run.out,
		zero + ": failed (not a regular file)\n" + fifo + ": failed (not a regular file)\n"
			+ kExample + ": 2 tabs, 4 functions\n");
}

TEST(ConfigTool, CheckOfAFileAboveTheBound_SaysFileTooLargeAndFails)
{
	// Sparse: 20 GB that cost no disk, refused without being read.
	TempDir dir;
	std::string large = dir.Write("large.zepc", "Tab A {\nX = Launch\n}\n");
	ASSERT_EQ(truncate(large.c_str(), (off_t)20 << 30), 0);
	ToolRun run = RunTool({"check", large, kExample});
	EXPECT_EQ(run.status, 1);
	EXPECT_EQ(run.out,
		large + ": failed (File too large)\n" + kExample + ": 2 tabs, 4 functions\n");
	EXPECT_EQ(run.err, large + ": File too large\n");
}

TEST(ConfigTool, DumpJson_WorkedExample)
{
	ToolRun run = RunTool({"dump", "--json", kExample});
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(run.err, "");
	EXPECT_EQ(run.out, ReadFile(CONFIG_FIXTURES "/worked-example.json"));
}

TEST(ConfigTool, DumpJson_EscapesStrings)
{
	TempDir dir;
	std::string path = dir.Write("odd.zepc",
		"MessageReceiver = \"a\"b\\\tc\xe9\xc3\xa9\"\nTab \x01 {\nX = Execute \"echo \"hi\"\"\n");
	ToolRun run = RunTool({"dump", "--json", path});
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(run.out,
		"{\"signature\":\"a\\\"b\\\\\\tc\\u00e9\xc3\xa9\",\"defaultAutoStart\":false,"
		"\"specifiers\":[],\"tabs\":[{\"title\":\"\\u0001\",\"functions\":[{\"title\":\"X\","
		"\"kind\":2,\"what\":0,\"repeat\":false,\"signature\":\"a\\\"b\\\\\\tc\\u00e9\xc3\xa9\","
		"\"command\":\"echo \\\"hi\\\"\",\"dataFields\":[],\"specifiers\":[]}]}]}\n");
}

TEST(ConfigTool, DumpFailure_PrintsNothingOnStandardOutput)
{
	TempDir dir;
	std::string bad = dir.Write("bad.zepc", "Tab A {\nX = SendMessage 1\nbogus\n");
	ToolRun run = RunTool({"dump", "--json", bad});
	EXPECT_EQ(run.status, 1);
	EXPECT_EQ(run.out, "");
	EXPECT_EQ(run.err, "Error at line 3: Syntax error\n" + bad + ": failed\n");

	run = RunTool({"dump", "--json", dir.File("missing")});
	EXPECT_EQ(run.status, 1);
	EXPECT_EQ(run.out, "");
}

TEST(ConfigTool, Usage)
{
	const std::vector<std::vector<std::string>> wrong = {{}, {"check"}, {"dump", kExample},
		{"dump", "--json"}, {"dump", "--json", "a", "b"}, {"frobnicate", kExample}};
	for (const auto& arguments : wrong) {
		ToolRun run = RunTool(arguments);
		EXPECT_EQ(run.status, 2);
		EXPECT_EQ(run.out, "");
		EXPECT_NE(run.err.find("Usage: tovaris-config"), std::string::npos);
	}
	ToolRun help = RunTool({"--help"});
	EXPECT_EQ(help.status, 0);
	EXPECT_NE(help.out.find("Usage: tovaris-config"), std::string::npos);
}

} // namespace
