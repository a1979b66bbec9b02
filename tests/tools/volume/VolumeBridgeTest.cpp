// tovaris-volume against a real PulseAudio of the test's own: steps, limits, mute, other
// devices, errors, a burst of steps as a held key sends them, and its life.
#include "PulseServer.h"

#include <AppDefs.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tovaris_test;
using volume_test::Capture;
using volume_test::PulseServer;

namespace {

const char* kSignature = "application/x-vnd.Tovaris-VolumeTest";
constexpr long kNorm = 65536; // the server's 100 %

class VolumeBridgeTest : public testing::Test {
protected:
	void SetUp() override
	{
		std::string home = fEnvironment.Dir().Path() + "/home";
		mkdir(home.c_str(), 0700);
		// pactl must never start a server of its own in place of the test's.
		std::filesystem::create_directories(home + "/.config/pulse");
		std::ofstream(home + "/.config/pulse/client.conf") << "autospawn = no\n";
		fServer = std::make_unique<PulseServer>(home);
		ASSERT_TRUE(fServer->Ready()) << ReadFile(home + "/pulseaudio.log");
	}

	std::string Errors() const { return fEnvironment.Dir().File("bridge.err"); }

	void StartBridge()
	{
		fBridge = std::make_unique<ChildProcess>(
			std::vector<std::string>{BinaryPath("tovaris-volume"), kSignature},
			ProgramOptions(Errors()));
		ASSERT_TRUE(WaitUntil([] { return be_roster->IsRunning(kSignature); }));
	}

	static void SetSinkVolume(const std::string& value, const std::string& sink = "@DEFAULT_SINK@")
	{
		ASSERT_EQ(Capture({"pactl", "set-sink-volume", sink, value}), "");
	}

	// Sends and waits for the reply.
	static BMessage Send(BMessage message)
	{
		BMessage reply;
		EXPECT_EQ(BMessenger(kSignature).SendMessage(&message, &reply, 5000000, 5000000), B_OK);
		return reply;
	}

	static BMessage Step(int32 percent, bool boost = false)
	{
		BMessage message('BSET');
		message.AddInt32("data", percent);
		if (boost)
			message.AddBool("boost", true);
		message.AddSpecifier("Volume");
		return message;
	}

	RosterEnvironment fEnvironment;
	std::unique_ptr<PulseServer> fServer;
	std::unique_ptr<ChildProcess> fBridge;
};

} // namespace

TEST_F(VolumeBridgeTest, StepsTheDefaultOutputAndAnswersTheNewVolume)
{
	StartBridge();
	SetSinkVolume("50%");
	BMessage reply = Send(Step(5));
	EXPECT_EQ(reply.what, (uint32)B_REPLY);
	EXPECT_EQ(reply.GetInt32("result", -1), 55);
	// 5 % of the server's 100 %, rounded to its nearest unit.
	EXPECT_EQ(PulseServer::SinkVolume(), kNorm / 2 + 3277);
	reply = Send(Step(-10));
	EXPECT_EQ(reply.GetInt32("result", -1), 45);
	EXPECT_EQ(PulseServer::SinkVolume(), kNorm / 2 + 3277 - 6554);
}

TEST_F(VolumeBridgeTest, RaisesStopAtTheLimitUnlessBoostedAndNeverLowerAVolumeAboveIt)
{
	StartBridge();
	struct Case {
		const char* start;
		int32 step;
		bool boost;
		long expected;
	};
	const Case cases[] = {
		{"98%", 5, false, kNorm},
		{"3%", -5, false, 0},
		{"140%", 5, false, 140 * kNorm / 100},
		{"140%", 20, true, 150 * kNorm / 100},
		{"98%", 5, true, 98 * kNorm / 100 + 3277},
	};
	for (const Case& item : cases) {
		SetSinkVolume(item.start);
		long before = PulseServer::SinkVolume();
		Send(Step(item.step, item.boost));
		EXPECT_EQ(PulseServer::SinkVolume(), item.expected)
			<< item.start << " " << item.step << " from " << before;
	}
}

TEST_F(VolumeBridgeTest, ABurstOfStepsSentWithoutWaitingLosesNone)
{
	StartBridge();
	SetSinkVolume("20%");
	long start = PulseServer::SinkVolume();
	// As a held key repeats: each message sent as soon as the last one is delivered.
	const int kSteps = 60;
	BMessenger messenger(kSignature);
	for (int i = 0; i < kSteps; i++) {
		BMessage step = Step(1);
		ASSERT_EQ(messenger.SendMessage(&step, nullptr, B_INFINITE_TIMEOUT), B_OK);
	}
	BMessage ask('BGET');
	ask.AddSpecifier("Volume");
	Send(ask);
	EXPECT_EQ(PulseServer::SinkVolume(), start + kSteps * 655);
}

TEST_F(VolumeBridgeTest, MutesUnmutesAndTogglesOutputAndInput)
{
	StartBridge();
	BMessage mute('BSET');
	mute.AddBool("data", true);
	mute.AddSpecifier("Muted");
	EXPECT_EQ(Send(mute).what, (uint32)B_REPLY);
	EXPECT_EQ(PulseServer::SinkMute(), "Mute: yes");
	BMessage toggle('MUTE');
	EXPECT_FALSE(Send(toggle).GetBool("result", true));
	EXPECT_EQ(PulseServer::SinkMute(), "Mute: no");

	BMessage toggleInput('MUTE');
	toggleInput.AddSpecifier("Source");
	EXPECT_TRUE(Send(toggleInput).GetBool("result", false));
	EXPECT_EQ(PulseServer::SourceMute(), "Mute: yes");
	EXPECT_EQ(PulseServer::SinkMute(), "Mute: no");

	BMessage ask('BGET');
	ask.AddSpecifier("Muted");
	ask.AddSpecifier("Source");
	EXPECT_TRUE(Send(ask).GetBool("result", false));
}

TEST_F(VolumeBridgeTest, ANamedSinkIsSteppedAndTheDefaultLeftAlone)
{
	ASSERT_NE(Capture({"pactl", "load-module", "module-null-sink", "sink_name=other"}), "");
	StartBridge();
	SetSinkVolume("50%");
	SetSinkVolume("30%", "other");
	BMessage message = Step(10);
	message.AddSpecifier("Sink", "other");
	EXPECT_EQ(Send(message).GetInt32("result", -1), 40);
	EXPECT_EQ(PulseServer::SinkVolume("other"), 30 * kNorm / 100 + 6554);
	EXPECT_EQ(PulseServer::SinkVolume(), kNorm / 2);
}

TEST_F(VolumeBridgeTest, ASinkThatDoesNotExistAnswersAnErrorAndSaysSo)
{
	StartBridge();
	BMessage message = Step(5);
	message.AddSpecifier("Sink", "nowhere");
	BMessage reply = Send(message);
	EXPECT_EQ(reply.what, (uint32)B_ERROR);
	std::string error = reply.GetString("error", "");
	EXPECT_NE(error.find("nowhere"), std::string::npos) << error;
	EXPECT_TRUE(WaitUntil([&] { return ReadFile(Errors()).find("nowhere") != std::string::npos; }));
	// The bridge goes on.
	EXPECT_EQ(Send(Step(0)).what, (uint32)B_REPLY);
}

TEST_F(VolumeBridgeTest, AMessageOutsideTheSuiteIsNotUnderstood)
{
	StartBridge();
	BMessage other('BSET');
	other.AddInt32("data", 3);
	other.AddSpecifier("Bass");
	BMessage reply = Send(other);
	EXPECT_EQ(reply.what, (uint32)B_MESSAGE_NOT_UNDERSTOOD);
	EXPECT_NE(std::string(reply.GetString("error", "")).find("Bass"), std::string::npos);

	BMessage suites(B_GET_SUPPORTED_SUITES);
	reply = Send(suites);
	const char* suite = nullptr;
	ASSERT_EQ(reply.FindString("suites", &suite), B_OK);
	EXPECT_STREQ(suite, "suite/vnd.Tovaris-Volume");
}

TEST_F(VolumeBridgeTest, WithoutAServerItAnswersAnErrorAndReconnectsLater)
{
	fServer->Stop();
	StartBridge();
	BMessage reply = Send(Step(5));
	EXPECT_EQ(reply.what, (uint32)B_ERROR);
	EXPECT_NE(std::string(reply.GetString("error", "")).find("cannot reach the sound server"),
		std::string::npos)
		<< reply.GetString("error", "");

	fServer->Start();
	ASSERT_TRUE(fServer->Ready());
	SetSinkVolume("50%");
	EXPECT_EQ(Send(Step(5)).GetInt32("result", -1), 55);
}

TEST_F(VolumeBridgeTest, QuitsOnSignalsAndTakesItsSocketAlong)
{
	for (int signal : {SIGTERM, SIGINT}) {
		StartBridge();
		kill(fBridge->Pid(), signal);
		EXPECT_EQ(fBridge->WaitForExit(), 0) << signal;
		EXPECT_FALSE(be_roster->IsRunning(kSignature));
		EXPECT_TRUE(std::filesystem::is_empty(fEnvironment.Run() + "/tovaris")) << signal;
	}
}

TEST(VolumeBridgeUsage, HelpNamesTheSuiteAndBadArgumentsExitWithTwo)
{
	std::string help = Capture({BinaryPath("tovaris-volume"), "--help"});
	EXPECT_NE(help.find("Usage: tovaris-volume"), std::string::npos);
	EXPECT_NE(help.find("\"Volume\""), std::string::npos);
	EXPECT_EQ(RunToEnd({BinaryPath("tovaris-volume"), "--bogus"}).status, 2);
}

// The shipped configuration carried out as keys carry it out, the bridge started by auto-launch
// through the shipped desktop entry.
TEST_F(VolumeBridgeTest, TheShippedConfigurationChangesTheRealVolumeThroughAnAutoLaunchedBridge)
{
	const char* signature = "application/x-vnd.Tovaris-Volume";
	std::filesystem::copy_file(TOVARIS_SOURCE_DIR "/packaging/tovaris-volume.desktop",
		fEnvironment.Applications() + "/tovaris-volume.desktop");
	std::string path = getenv("PATH") != nullptr ? getenv("PATH") : "/usr/bin:/bin";
	ScopedEnv withTools("PATH", (std::string(TOVARIS_BINARY_DIR) + "/bin:" + path).c_str());
	auto run = [&](const char* function) {
		ChildProcess config({BinaryPath("tovaris-config"), "run",
								TOVARIS_SOURCE_DIR "/Configurations/Sound volume.zepc", "Volume",
								function, "--auto-launch"},
			ProgramOptions());
		return config.WaitForExit();
	};
	SetSinkVolume("50%");
	ASSERT_FALSE(be_roster->IsRunning(signature));
	EXPECT_EQ(run("Louder"), 0);
	EXPECT_TRUE(be_roster->IsRunning(signature));
	EXPECT_TRUE(WaitUntil([] { return PulseServer::SinkVolume() == kNorm / 2 + 3277; }))
		<< PulseServer::SinkVolume();
	EXPECT_EQ(run("Softer"), 0);
	EXPECT_EQ(run("Softer"), 0);
	EXPECT_TRUE(WaitUntil([] { return PulseServer::SinkVolume() == kNorm / 2 - 3277; }))
		<< PulseServer::SinkVolume();
	EXPECT_EQ(run("Mute"), 0);
	EXPECT_TRUE(WaitUntil([] { return PulseServer::SinkMute() == "Mute: yes"; }));
	EXPECT_EQ(run("Microphone mute"), 0);
	EXPECT_TRUE(WaitUntil([] { return PulseServer::SourceMute() == "Mute: yes"; }));
	EXPECT_TRUE(StopProgram(signature));
}

TEST_F(VolumeBridgeTest, AServerThatRestartsIsReachedAgainByTheNextMessage)
{
	StartBridge();
	SetSinkVolume("50%");
	EXPECT_EQ(Send(Step(5)).GetInt32("result", -1), 55);
	fServer->Stop();
	EXPECT_TRUE(WaitUntil([&] {
		return ReadFile(Errors()).find("the sound server is gone") != std::string::npos;
	})) << ReadFile(Errors());
	fServer->Start();
	ASSERT_TRUE(fServer->Ready());
	SetSinkVolume("30%");
	EXPECT_EQ(Send(Step(5)).GetInt32("result", -1), 35);
}

// A server that stops answering (SIGSTOP): each step is answered with an error within the
// bridge's patience, and none of them is carried out once the server goes on (SIGCONT) but the
// one it had already been sent.
TEST_F(VolumeBridgeTest, AStoppedServer_GetsEachStepAnsweredInTime_AndNoneReplayedLater)
{
	StartBridge();
	SetSinkVolume("50%");
	BMessage ask('BGET');
	ask.AddSpecifier("Volume");
	ASSERT_EQ(Send(ask).GetInt32("result", -1), 50);
	long start = PulseServer::SinkVolume();

	ASSERT_EQ(kill(fServer->Pid(), SIGSTOP), 0);
	ReplyLooper* handler = new ReplyLooper;
	BMessenger messenger(kSignature);
	const size_t kSteps = 20;
	for (size_t i = 0; i < kSteps; i++) {
		BMessage step = Step(-5);
		ASSERT_EQ(messenger.SendMessage(&step, handler), B_OK);
	}
	std::vector<BMessage> replies = handler->WaitFor(kSteps, std::chrono::seconds(10));
	kill(fServer->Pid(), SIGCONT);
	ASSERT_EQ(replies.size(), kSteps);
	for (const BMessage& reply : replies) {
		EXPECT_EQ(reply.what, (uint32)B_ERROR);
		EXPECT_STREQ(reply.GetString("error", ""),
			"the sound server did not answer within 2 s; the request was dropped");
	}
	// Once the server answers again, at most the step it had been sent is carried out.
	ASSERT_EQ(Send(ask).what, (uint32)B_REPLY);
	long end = PulseServer::SinkVolume();
	EXPECT_GE(end, start - 3277) << start;
	EXPECT_LE(end, start);
	handler->Lock();
	handler->Quit();
}
