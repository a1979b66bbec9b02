// The process helper every test that starts a program uses: streams, deadlines, statuses, and
// running as another account.
#include "ChildProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace tovaris_test;

namespace {

TEST(ChildProcess, FeedsInputAndReadsBothStreamsLineByLine)
{
	ChildProcess child({"sh", "-c", "read a; echo out:$a; echo err:$a >&2; read b; echo $b"},
		{.input = "one\n", .keepInputOpen = true});
	std::string line;
	ASSERT_TRUE(child.ReadOutputLine(&line));
	EXPECT_EQ(line, "out:one");
	ASSERT_TRUE(child.ReadErrorLine(&line));
	EXPECT_EQ(line, "err:one");
	EXPECT_TRUE(child.WriteInput("two\n"));
	ASSERT_TRUE(child.ReadOutputLine(&line));
	EXPECT_EQ(line, "two");
	EXPECT_EQ(child.WaitForExit(), 0);
	EXPECT_FALSE(child.ReadOutputLine(&line, std::chrono::milliseconds(10)));
	EXPECT_EQ(child.Output(), "out:one\ntwo\n");
	EXPECT_EQ(child.ErrorLines(), std::vector<std::string>{"err:one"});
}

TEST(ChildProcess, DeadlinesEndTheWaits)
{
	ChildProcess child({"sh", "-c", "read never"}, {.keepInputOpen = true});
	std::string line;
	EXPECT_FALSE(child.ReadOutputLine(&line, std::chrono::milliseconds(50)));
	EXPECT_FALSE(child.WaitForError("anything", std::chrono::milliseconds(50)));
	EXPECT_EQ(child.WaitForExit(std::chrono::milliseconds(50)), ChildProcess::kStillRunning);
	child.Signal(SIGTERM);
	EXPECT_EQ(child.WaitForExit(), -SIGTERM);
}

TEST(ChildProcess, EnvironmentAdditionsReplaceAndAdd)
{
	ScopedEnv kept("TOVARIS_CHILD_KEPT", "kept");
	ScopedEnv replaced("TOVARIS_CHILD_REPLACED", "old");
	ChildRun run = RunToEnd({"sh", "-c", "echo $TOVARIS_CHILD_KEPT $TOVARIS_CHILD_REPLACED $PWD"},
		{.environment = {"TOVARIS_CHILD_REPLACED=new"}, .workingFolder = "/"});
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(run.out, "kept new /\n");
}

TEST(ChildProcess, FunctionsRunInAForkedCopyUnderLimits)
{
	TempDir folder;
	std::string path = folder.File("big");
	ChildProcess child(
		[&] {
			FILE* file = fopen(path.c_str(), "w");
			if (file == nullptr)
				return 9;
			bool cut = fwrite(std::string(4096, 'x').data(), 1, 4096, file) < 4096
				|| fflush(file) != 0;
			return cut ? 7 : 8;
		},
		{.fileSizeLimit = 1024});
	EXPECT_EQ(child.WaitForExit(), 7);
	EXPECT_LE(ReadFile(path).size(), 1024u);
}

// A descriptor the test (or whatever ran it) left without close-on-exec stays out of the program.
TEST(ChildProcess, ProgramGetsOnlyItsStandardStreams)
{
	int leaked = open("/dev/null", O_RDONLY);
	ASSERT_GE(leaked, 0);
	int high = fcntl(leaked, F_DUPFD, 50);
	ASSERT_GE(high, 0);
	std::string check = "for n in " + std::to_string(leaked) + " " + std::to_string(high)
		+ "; do test -e /proc/$$/fd/$n && echo $n; done; echo end";
	ChildRun run = RunToEnd({"sh", "-c", check});
	close(leaked);
	close(high);
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_EQ(run.out, "end\n");
}

TEST(ChildProcess, AnErrorFileTakesStandardErrorAlone)
{
	TempDir folder;
	std::string errors = folder.File("errors");
	ChildRun run = RunToEnd({"sh", "-c", "echo out; echo err >&2"}, {.errorFile = errors});
	EXPECT_EQ(run.status, 0);
	EXPECT_EQ(run.out, "out\n");
	EXPECT_EQ(run.err, "");
	EXPECT_EQ(ReadFile(errors), "err\n");
}

// A program that ends on SIGTERM gets to; one that ignores it is killed once the grace is over.
TEST(ChildProcess, StopAsksFirstAndKillsWhatDoesNotListen)
{
	struct Case {
		const char* trap;
		int status;
	};
	const Case cases[] = {{"exit 3", 3}, {"", -SIGKILL}};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.trap);
		ChildProcess child({"sh", "-c",
			std::string("trap '") + c.trap + "' TERM; echo ready; while :; do sleep 0.05; done"});
		ASSERT_TRUE(child.WaitForOutput("ready"));
		EXPECT_EQ(child.Stop(std::chrono::milliseconds(300)), c.status);
		EXPECT_EQ(child.Stop(), c.status);
	}
}

// Ended gently, a program can take down what it made; killed, it cannot.
TEST(ChildProcess, DestructionStopsGentlyOnlyWhenAsked)
{
	for (bool gently : {true, false}) {
		SCOPED_TRACE(gently);
		TempDir folder;
		std::string left = folder.File("left");
		{
			ChildProcess child(
				{"sh", "-c",
					"trap 'echo tidied > " + left
						+ "; exit 0' TERM; echo ready; while :; do sleep 0.05; done"},
				{.stopGently = gently});
			ASSERT_TRUE(child.WaitForOutput("ready"));
		}
		EXPECT_EQ(ReadFile(left), gently ? "tidied\n" : "");
	}
}

// What a program starts may keep its streams open after it ends, as a launched program must not.
TEST(ChildProcess, StreamsEndOnlyWhenNothingHoldsThem)
{
	for (bool detached : {true, false}) {
		SCOPED_TRACE(detached);
		ChildProcess child({"sh", "-c",
			std::string(detached ? "sleep 30 >/dev/null 2>&1 &" : "sleep 30 &") + " echo $!"});
		std::string line;
		ASSERT_TRUE(child.ReadOutputLine(&line));
		pid_t descendant = atoi(line.c_str());
		ASSERT_GT(descendant, 0);
		EXPECT_EQ(child.WaitForExit(), 0);
		EXPECT_EQ(child.WaitForStreamsToEnd(std::chrono::milliseconds(200)), detached);
		kill(descendant, SIGKILL);
		EXPECT_TRUE(child.WaitForStreamsToEnd());
	}
}

TEST(ChildProcess, WhatItUsedIsKnownOnceItHasEnded)
{
	ChildProcess child({"sh", "-c", "read line; true"}, {.keepInputOpen = true});
	EXPECT_EQ(child.Usage().ru_maxrss, 0);
	child.CloseInput();
	EXPECT_EQ(child.WaitForExit(), 0);
	EXPECT_GT(child.Usage().ru_maxrss, 0);
}

// Waited on beside other descriptors, its output is then taken without a further wait.
TEST(ChildProcess, AZeroTimeoutTakesWhatIsThereWithoutWaiting)
{
	ChildProcess child({"sh", "-c", "echo ready; read never; true"}, {.keepInputOpen = true});
	pollfd entry = {child.OutputDescriptor(), POLLIN, 0};
	ASSERT_EQ(poll(&entry, 1, 10000), 1);
	std::string line;
	EXPECT_TRUE(child.ReadOutputLine(&line, std::chrono::milliseconds(0)));
	EXPECT_EQ(line, "ready");
	EXPECT_FALSE(child.ReadOutputLine(&line, std::chrono::milliseconds(0)));
	child.CloseInput();
	EXPECT_EQ(child.WaitForExit(), 0);
	EXPECT_EQ(child.OutputDescriptor(), -1);
}

// A process started some other way (as the roster launches programs) is waited for and stopped.
TEST(ChildProcess, AnAdoptedChildIsStoppedAndReaped)
{
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		execl("/bin/sleep", "sleep", "30", (char*)nullptr);
		_exit(127);
	}
	{
		auto adopted = ChildProcess::Adopt(pid);
		EXPECT_EQ(adopted->Pid(), pid);
		EXPECT_EQ(adopted->WaitForExit(std::chrono::milliseconds(20)), ChildProcess::kStillRunning);
		EXPECT_EQ(adopted->Stop(), -SIGTERM);
	}
	EXPECT_EQ(kill(pid, 0), -1);
	EXPECT_EQ(errno, ESRCH);
	// Left running, it is stopped when its keeper goes.
	pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		execl("/bin/sleep", "sleep", "30", (char*)nullptr);
		_exit(127);
	}
	ChildProcess::Adopt(pid).reset();
	EXPECT_EQ(kill(pid, 0), -1);
	EXPECT_EQ(errno, ESRCH);
}

// The build folder may lie where the other account cannot enter; the program still runs.
TEST(ChildProcess, AnotherAccountRunsACopyOfTheProgramItCanReach)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root to change the account";
	TempDir closed;
	chmod(closed.Path().c_str(), 0700);
	std::string program = closed.File("print-id");
	ASSERT_EQ(RunToEnd({"cp", "/usr/bin/id", program}).status, 0);
	ChildRun run = RunToEnd({program, "-u"}, {.userId = 65534});
	EXPECT_EQ(run.status, 0) << run.err;
	EXPECT_EQ(run.out, "65534\n");
}

// A sanitizer that cannot read its suppressions ends the program: they travel with the copy.
TEST(ChildProcess, AnotherAccountReadsTheSanitizersSuppressionsFromTheCopy)
{
	if (geteuid() != 0)
		GTEST_SKIP() << "needs root to change the account";
	TempDir closed;
	chmod(closed.Path().c_str(), 0700);
	std::string thread = closed.Write("tsan.supp", "race:Thread\n");
	std::string leak = closed.Write("lsan.supp", "leak:Leak\n");
	// Each suppression file named in the options, read as that account, then the options.
	const char* readBack = "IFS=' :'; for flag in $TSAN_OPTIONS $LSAN_OPTIONS; do case $flag in "
						   "suppressions=*) cat \"${flag#suppressions=}\" || exit 1;; esac; "
						   "done; echo \"$TSAN_OPTIONS|$LSAN_OPTIONS\"";
	ChildRun run = RunToEnd({"sh", "-c", readBack},
		{.environment = {"TSAN_OPTIONS=halt_on_error=1 suppressions=" + thread,
			 "LSAN_OPTIONS=suppressions=" + leak + ":report_objects=1"},
			.userId = 65534});
	EXPECT_EQ(run.status, 0) << run.err;
	std::istringstream lines(run.out);
	std::string threadRule, leakRule, options;
	std::getline(lines, threadRule);
	std::getline(lines, leakRule);
	std::getline(lines, options);
	EXPECT_EQ(threadRule, "race:Thread");
	EXPECT_EQ(leakRule, "leak:Leak");
	// The other flags as they were, the paths outside the closed folder.
	EXPECT_EQ(options.find(closed.Path()), std::string::npos) << options;
	EXPECT_EQ(options.rfind("halt_on_error=1 suppressions=/", 0), 0u) << options;
	EXPECT_NE(options.find(":report_objects=1"), std::string::npos) << options;
}

} // namespace
