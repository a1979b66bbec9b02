// tovaris-config run: one function of a configuration carried out against the scripting target.
#include "RosterTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <unistd.h>

using namespace tovaris_test;
using nlohmann::json;

namespace {

// Runs the tovaris-config binary as a child process on a configuration written to a test folder,
// and judges it by exit status, error text and effects: a line in the target's log, a marker file,
// or whether the roster sees the signature running. The fixture writes the configuration and the
// desktop entries that tie signatures to programs, and Run carries out one command line. A target
// is either started by the test beforehand or launched by the tool; both write to the same log, so
// WaitForLines serves for either.
const char* kSignature = "application/x-vnd.Tovaris-ConfigRunTest";
// No desktop entry lists it.
const char* kNobody = "application/x-vnd.Tovaris-ConfigRunNobody";
// Its program fails at once.
const char* kBroken = "application/x-vnd.Tovaris-ConfigRunBroken";

class ConfigRun : public testing::Test {
protected:
	ConfigRun()
	{
		// DefaultAutoStart is off, so a message to a target that is not running fails unless
		// --auto-launch is given. Nobody names a receiver of its own, while Start launches the
		// default one. Killed makes the shell signal itself, since $$ is the shell's own process
		// id.
		fConfiguration = fEnvironment.Dir().Write("target.zepc",
			std::string("MessageReceiver = \"") + kSignature
				+ "\"\n"
				  "DefaultAutoStart = false\n"
				  "Tab Player {\n"
				  "\tLouder = SendMessage 'BSET' Specifier {\"Volume\"} AddInt8 \"step\" 300\n"
				  "\tMark = Execute \"echo marked > '"
				+ fEnvironment.Dir().File("marked")
				+ "'\"\n"
				  "\tStart = Launch\n"
				  "\tNobody = SendMessage 'PLAY' MessageReceiver \""
				+ kNobody
				+ "\"\n"
				  "\tVanish = Launch \""
				+ kNobody
				+ "\"\n"
				  "\tBroken = Launch \""
				+ kBroken
				+ "\"\n"
				  "\tMissing = Execute \"tovaris-no-such-command --play\"\n"
				  "\tThree = Execute \"exit 3\"\n"
				  "\tKilled = Execute \"kill -TERM $$\"\n"
				  "}\n");
		fEnvironment.AddEntry("target.desktop", kSignature,
			BinaryPath("tovaris-script-target") + " " + kSignature + " --log " + Log());
		fEnvironment.AddEntry("broken.desktop", kBroken, "/bin/false");
	}
	// A target launched by the tool outlives it and is not held by the test, so it is stopped by
	// its signature. This body runs before fEnvironment is destroyed.
	~ConfigRun() override { StopProgram(kSignature); }

	std::string Log() const { return fEnvironment.Dir().File("target.log"); }

	// The exit status; the standard error stream in `errors`.
	int Run(const std::vector<std::string>& arguments, std::string* errors = nullptr)
	{
		std::vector<std::string> command{BinaryPath("tovaris-config"), "run"};
		command.insert(command.end(), arguments.begin(), arguments.end());
		std::string file = fEnvironment.Dir().File("errors");
		ChildProcess process(command, ProgramOptions(file));
		int status = process.WaitForExit();
		// Read after the exit, when the tool has written all it will.
		if (errors != nullptr)
			*errors = ReadFile(file);
		return status;
	}

	RosterEnvironment fEnvironment;
	std::string fConfiguration;
};

} // namespace

TEST_F(ConfigRun, WhatCannotBeFoundFailsWithAClearMessage)
{
	struct Case {
		std::vector<std::string> arguments;
		std::string message;
	};
	const Case cases[] = {
		{{fEnvironment.Dir().File("none.zepc"), "Player", "Louder"}, "no such file"},
		{{fConfiguration, "Recorder", "Louder"}, "no tab \"Recorder\""},
		{{fConfiguration, "Player", "Softer"}, "no function \"Softer\" on the tab \"Player\""},
	};
	for (const Case& c : cases) {
		std::string errors;
		EXPECT_EQ(Run(c.arguments, &errors), 1) << c.message;
		EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
	}
	EXPECT_FALSE(be_roster->IsRunning(kSignature));
}

TEST_F(ConfigRun, SendMessageReachesTheRunningTarget)
{
	auto target = StartScriptTarget(kSignature, Log());
	ASSERT_NE(target, nullptr);
	EXPECT_EQ(Run({fConfiguration, "Player", "Louder"}), 0);
	std::vector<std::string> lines = WaitForLines(Log(), 1);
	ASSERT_EQ(lines.size(), 1u);
	// 'BSET' as the bytes 0x42534554 is 1112753492. The step of 300 does not fit an int8 and wraps
	// to 300 - 256 = 44.
	EXPECT_EQ(json::parse(lines[0]), json::parse(R"({"what": 1112753492,
		"fields": [{"name": "step", "type": "int8", "value": 44}],
		"specifiers": [{"what": "direct", "property": "Volume"}]})"));
}

TEST_F(ConfigRun, SendMessageLaunchesTheTargetOnlyWithAutoLaunch)
{
	// The order matters: this run needs a target that is not running, and the run with
	// --auto-launch leaves one running.
	EXPECT_EQ(Run({fConfiguration, "Player", "Louder"}), 1);
	EXPECT_FALSE(be_roster->IsRunning(kSignature));
	EXPECT_EQ(Run({fConfiguration, "Player", "Louder", "--auto-launch"}), 0);
	EXPECT_TRUE(be_roster->IsRunning(kSignature));
	EXPECT_EQ(WaitForLines(Log(), 1).size(), 1u);
}

TEST_F(ConfigRun, ExecuteAndLaunchAreCarriedOut)
{
	EXPECT_EQ(Run({fConfiguration, "Player", "Mark"}), 0);
	// The marker is read without waiting, so the tool must not return before the command has
	// finished.
	EXPECT_EQ(ReadFile(fEnvironment.Dir().File("marked")), "marked\n");
	EXPECT_EQ(Run({fConfiguration, "Player", "Start"}), 0);
	EXPECT_TRUE(be_roster->IsRunning(kSignature));
}

TEST_F(ConfigRun, WhatCannotBeCarriedOutFailsWithItsReasonOnOneLine)
{
	struct Case {
		std::vector<std::string> arguments;
		std::string reason;
	};
	std::string nobody = kNobody;
	std::string broken = kBroken;
	const Case cases[] = {
		{{"Louder"}, std::string(kSignature) + " is not running (--auto-launch starts it)"},
		{{"Nobody", "--auto-launch"}, "no program is installed for " + nobody},
		{{"Vanish"}, "no program is installed for " + nobody},
		{{"Broken"}, broken + " could not be started"},
		{{"Missing"},
			"the command \"tovaris-no-such-command --play\" failed with exit status 127 (command "
			"not found)"},
		{{"Three"}, "the command \"exit 3\" failed with exit status 3"},
		{{"Killed"}, "the command \"kill -TERM $$\" ended on signal 15"},
	};
	for (const Case& c : cases) {
		std::vector<std::string> arguments{fConfiguration, "Player"};
		arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
		std::string errors;
		EXPECT_EQ(Run(arguments, &errors), 1) << c.arguments[0];
		// The shell may say its own words first; the tool says its reason once, last.
		std::vector<std::string> own;
		std::string last;
		std::istringstream lines(errors);
		for (std::string line; std::getline(lines, line); last = line) {
			if (line.rfind("tovaris-config: ", 0) == 0)
				own.push_back(line);
		}
		// Holds if exactly one line bears the tool's prefix and it is the final one; a second such
		// line, or shell output after it, fails the test.
		EXPECT_EQ(own, std::vector<std::string>{last}) << errors;
		// The prefix "tovaris-config: " is 16 characters long. Only that and the reason are
		// compared, so more text may follow on the line.
		EXPECT_EQ(last.substr(0, 16 + c.reason.size()), "tovaris-config: " + c.reason) << errors;
	}
	EXPECT_FALSE(be_roster->IsRunning(kSignature));
}

TEST_F(ConfigRun, LaunchedTargetOutlivesTheTool_AndDoesNotHoldAPipeReadingIt)
{
	// The tool's output and error are pipes, as for a caller that reads them.
	ChildProcess tool({BinaryPath("tovaris-config"), "run", fConfiguration, "Player", "Start"});
	// A pipe ends when its last writer closes it. A target that had inherited these streams would
	// keep them open after the tool's exit, and this wait would run out.
	bool ended = tool.WaitForStreamsToEnd(std::chrono::seconds(10));
	EXPECT_EQ(tool.WaitForExit(), 0) << tool.Output() << tool.Error();
	EXPECT_TRUE(ended) << tool.Output() << tool.Error();
	EXPECT_TRUE(be_roster->IsRunning(kSignature));
}

// A stopped target takes the message into its socket and never answers: the wait for the
// answer is bounded, and no answer is no failure.
TEST_F(ConfigRun, StoppedTargetThatNeverAnswers_IsNoFailure)
{
	auto target = StartScriptTarget(kSignature, Log());
	ASSERT_NE(target, nullptr);
	ASSERT_EQ(kill(target->Pid(), SIGSTOP), 0);
	std::string errors;
	EXPECT_EQ(Run({fConfiguration, "Player", "Louder"}, &errors), 0);
	EXPECT_EQ(errors, "");
	// The line is logged once the target goes on, which shows that the message had been delivered
	// before the tool stopped waiting.
	ASSERT_EQ(kill(target->Pid(), SIGCONT), 0);
	EXPECT_EQ(WaitForLines(Log(), 1).size(), 1u);
}
