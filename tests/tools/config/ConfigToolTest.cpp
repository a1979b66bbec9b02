#include <TestSupport.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using tovaris_test::BinaryPath;
using tovaris_test::ReadFile;
using tovaris_test::TempDir;

namespace {

struct ToolRun {
	int status = -1;
	std::string out;
	std::string err;
};

// Runs tovaris-config with `arguments` and collects both output streams and the exit status.
ToolRun RunTool(const std::vector<std::string>& arguments)
{
	ToolRun result;
	int outPipe[2];
	int errPipe[2];
	if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
		return result;
	std::string program = BinaryPath("tovaris-config");
	pid_t child = fork();
	if (child == 0) {
		dup2(outPipe[1], 1);
		dup2(errPipe[1], 2);
		std::vector<char*> argv;
		argv.push_back(program.data());
		for (const std::string& argument : arguments)
			argv.push_back(const_cast<char*>(argument.c_str()));
		argv.push_back(nullptr);
		execv(program.c_str(), argv.data());
		_exit(127);
	}
	close(outPipe[1]);
	close(errPipe[1]);
	struct pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
	std::string* sinks[2] = {&result.out, &result.err};
	int open = 2;
	while (open > 0) {
		if (poll(fds, 2, 10000) <= 0)
			break;
		for (int i = 0; i < 2; i++) {
			if (fds[i].fd < 0 || fds[i].revents == 0)
				continue;
			char buffer[4096];
			ssize_t count = read(fds[i].fd, buffer, sizeof(buffer));
			if (count > 0) {
				sinks[i]->append(buffer, count);
			} else if (count == 0 || errno != EINTR) {
				close(fds[i].fd);
				fds[i].fd = -1;
				open--;
			}
		}
	}
	for (const struct pollfd& fd : fds) {
		if (fd.fd >= 0)
			close(fd.fd);
	}
	int status = 0;
	if (waitpid(child, &status, 0) == child && WIFEXITED(status))
		result.status = WEXITSTATUS(status);
	return result;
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
	EXPECT_EQ(run.out, one + ": 1 tab, 1 function\n" + bad + ": failed\n" + missing
		+ ": failed (no such file)\n" + dir.Path() + ": failed (is a folder)\n" + kExample
		+ ": 2 tabs, 4 functions\n");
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
	const std::vector<std::vector<std::string>> wrong = {
		{}, {"check"}, {"dump", kExample}, {"dump", "--json"}, {"dump", "--json", "a", "b"},
		{"frobnicate", kExample}};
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
