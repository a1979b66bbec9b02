// tovaris-config run: one function of a configuration carried out against the scripting target.
#include "RosterTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tovaris_test;
using nlohmann::json;

namespace {

const char* kSignature = "application/x-vnd.Tovaris-ConfigRunTest";

class ConfigRun : public testing::Test {
protected:
	ConfigRun()
	{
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
				  "}\n");
		fEnvironment.AddEntry("target.desktop", kSignature,
			BinaryPath("tovaris-script-target") + " " + kSignature + " --log " + Log());
	}
	~ConfigRun() override { StopProgram(kSignature); }

	std::string Log() const { return fEnvironment.Dir().File("target.log"); }

	// The exit status; the standard error stream in `errors`.
	int Run(const std::vector<std::string>& arguments, std::string* errors = nullptr)
	{
		std::vector<std::string> command{BinaryPath("tovaris-config"), "run"};
		command.insert(command.end(), arguments.begin(), arguments.end());
		std::string file = fEnvironment.Dir().File("errors");
		ChildProcess process(command, file);
		int status = process.Wait();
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
	EXPECT_EQ(json::parse(lines[0]), json::parse(R"({"what": 1112753492,
		"fields": [{"name": "step", "type": "int8", "value": 44}],
		"specifiers": [{"what": "direct", "property": "Volume"}]})"));
}

TEST_F(ConfigRun, SendMessageLaunchesTheTargetOnlyWithAutoLaunch)
{
	EXPECT_EQ(Run({fConfiguration, "Player", "Louder"}), 0);
	EXPECT_FALSE(be_roster->IsRunning(kSignature));
	EXPECT_EQ(Run({fConfiguration, "Player", "Louder", "--auto-launch"}), 0);
	EXPECT_TRUE(be_roster->IsRunning(kSignature));
	EXPECT_EQ(WaitForLines(Log(), 1).size(), 1u);
}

TEST_F(ConfigRun, ExecuteAndLaunchAreCarriedOut)
{
	EXPECT_EQ(Run({fConfiguration, "Player", "Mark"}), 0);
	EXPECT_EQ(ReadFile(fEnvironment.Dir().File("marked")), "marked\n");
	EXPECT_EQ(Run({fConfiguration, "Player", "Start"}), 0);
	EXPECT_TRUE(be_roster->IsRunning(kSignature));
}
