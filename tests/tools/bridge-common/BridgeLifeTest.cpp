// What every bridge does alike: its command line, its clean end on SIGINT, SIGTERM and a quit
// request, its answer to B_GET_SUPPORTED_SUITES, and its start by auto-launch through the shipped
// desktop entry.
#include "BridgeTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace tovaris_test;

namespace {

struct Bridge {
	const char* program;
	const char* signature;
	const char* suite;
	// Says at its start what it cannot reach here (no sound server, no display nor uinput).
	bool saysWhatIsMissing;
};

const Bridge kBridges[] = {
	{"tovaris-mpris", "application/x-vnd.Tovaris-MPRIS", "suite/vnd.Tovaris-MPRIS", false},
	{"tovaris-dbus", "application/x-vnd.Tovaris-DBus", "suite/vnd.Tovaris-DBus", false},
	{"tovaris-volume", "application/x-vnd.Tovaris-Volume", "suite/vnd.Tovaris-Volume", true},
	{"tovaris-keys", "application/x-vnd.Tovaris-Keys", "suite/vnd.Tovaris-Keys", true},
};

// Every line of `errors` is the bridge's own, and there are none unless it says what is missing.
void ExpectOnlyItsOwnLines(const Bridge& bridge, const std::string& errors)
{
	if (!bridge.saysWhatIsMissing) {
		EXPECT_EQ(errors, "");
		return;
	}
	std::istringstream lines(errors);
	for (std::string line; std::getline(lines, line);)
		EXPECT_EQ(line.rfind(std::string(bridge.program) + ": ", 0), 0u) << line;
}

// The exit status and the standard output and error of `argv` run to its end.
int RunCommand(const std::vector<std::string>& argv, std::string* output)
{
	ChildRun run = RunToEnd(argv);
	*output = run.out + run.err;
	return run.status;
}

class BridgeLifeTest : public testing::Test {
protected:
	std::string Errors() const { return fRoster.Dir().File("bridge.errors"); }

	RosterEnvironment fRoster;
	SessionBus fBus;
	// No sound server and no display of the machine's: the bridges meet only the test's.
	ScopedEnv fPulse{"PULSE_SERVER", "unix:/nonexistent/tovaris-test-pulse"};
	ScopedEnv fDisplay{"DISPLAY", nullptr};
};

} // namespace

TEST_F(BridgeLifeTest, HelpPrintsTheUsageAndAnyOtherArgumentIsRefused)
{
	for (const Bridge& bridge : kBridges) {
		SCOPED_TRACE(bridge.program);
		std::string help, refused;
		EXPECT_EQ(RunCommand({BinaryPath(bridge.program), "--help"}, &help), 0);
		// Its own name, then what it takes, if anything.
		std::string usage = std::string("Usage: ") + bridge.program;
		EXPECT_EQ(help.rfind(usage, 0), 0u) << help;
		EXPECT_TRUE(
			help.size() > usage.size() && (help[usage.size()] == '\n' || help[usage.size()] == ' '))
			<< help;
		EXPECT_NE(help.find(bridge.signature), std::string::npos);
		EXPECT_EQ(RunCommand({BinaryPath(bridge.program), "--bogus"}, &refused), 2);
		EXPECT_EQ(refused, help);
		EXPECT_FALSE(be_roster->IsRunning(bridge.signature));
	}
}

TEST_F(BridgeLifeTest, EndsCleanlyOnSigintSigtermOrAQuitRequest_TakingItsSocketAlong)
{
	std::string folder = fRoster.Run() + "/tovaris";
	for (const Bridge& bridge : kBridges) {
		// 0: a B_QUIT_REQUESTED message.
		for (int signal : {SIGINT, SIGTERM, 0}) {
			SCOPED_TRACE(std::string(bridge.program) + " " + (signal ? strsignal(signal) : "quit"));
			auto process = StartBridge(bridge.program, bridge.signature, Errors());
			ASSERT_NE(process, nullptr) << ReadFile(Errors());
			if (signal != 0)
				kill(process->Pid(), signal);
			else
				BMessenger(bridge.signature).SendMessage(B_QUIT_REQUESTED);
			EXPECT_EQ(process->WaitForExit(), 0);
			EXPECT_FALSE(be_roster->IsRunning(bridge.signature));
			EXPECT_TRUE(std::filesystem::is_empty(folder));
			ExpectOnlyItsOwnLines(bridge, ReadFile(Errors()));
		}
	}
}

TEST_F(BridgeLifeTest, AnswersItsSupportedSuites)
{
	for (const Bridge& bridge : kBridges) {
		SCOPED_TRACE(bridge.program);
		auto process = StartBridge(bridge.program, bridge.signature, Errors());
		ASSERT_NE(process, nullptr);
		BMessage ask(B_GET_SUPPORTED_SUITES);
		BMessage reply = Ask(bridge.signature, ask);
		EXPECT_EQ(reply.what, (uint32)B_REPLY);
		const char* first = nullptr;
		const char* second = nullptr;
		EXPECT_EQ(reply.FindString("suites", 0, &first), B_OK);
		EXPECT_EQ(reply.FindString("suites", 1, &second), B_OK);
		EXPECT_STREQ(first, bridge.suite);
		EXPECT_STREQ(second, "suite/vnd.Be-handler");
	}
}

// Auto-launch finds the bridge by its signature through the desktop entry that is installed.
TEST_F(BridgeLifeTest, IsLaunchedThroughItsShippedDesktopEntry)
{
	const char* path = getenv("PATH");
	ScopedEnv withTools("PATH", (BinaryPath("") + ":" + (path != nullptr ? path : "")).c_str());
	for (const Bridge& bridge : kBridges) {
		SCOPED_TRACE(bridge.program);
		std::string entry = std::string(bridge.program) + ".desktop";
		std::filesystem::copy_file(std::string(TOVARIS_PACKAGING_DIR) + "/" + entry,
			fRoster.Applications() + "/" + entry);
		std::string text = ReadFile(fRoster.Applications() + "/" + entry);
		EXPECT_NE(text.find("\nNoDisplay=true\n"), std::string::npos);
		team_id team = -1;
		EXPECT_EQ(be_roster->Launch(bridge.signature, nullptr, &team), B_OK);
		EXPECT_TRUE(WaitUntil([&] { return be_roster->IsRunning(bridge.signature); }));
		auto launched = ChildProcess::Adopt(team);
		EXPECT_TRUE(StopProgram(bridge.signature));
	}
}

TEST_F(BridgeLifeTest, MprisWithoutASessionBus_SaysSoAndEnds)
{
	ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS",
		("unix:path=" + fRoster.Dir().File("no-bus")).c_str());
	ChildProcess process({BinaryPath("tovaris-mpris")}, ProgramOptions(Errors()));
	EXPECT_EQ(process.WaitForExit(), 1);
	EXPECT_EQ(ReadFile(Errors()).rfind("tovaris-mpris: cannot connect to the session bus: ", 0), 0u)
		<< ReadFile(Errors());
}
