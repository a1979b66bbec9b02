// tovaris-keys as a program: under the test's own Xvfb, a window of the kits receives the keys
// it fakes through XTEST; without a display and without uinput it says why and answers so.
#include "KeyRecorder.h"
#include <XvfbServer.h>

#include <AppDefs.h>
#include <ChildProcess.h>
#include <InterfaceDefs.h>
#include <Messenger.h>
#include <Roster.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tovaris_test;
using namespace interface_test;
using namespace keys_test;

namespace {

const char* kSignature = "application/x-vnd.Tovaris-KeysTest";

class KeysBridgeTest : public testing::Test {
protected:
	// The sockets of this test's programs stay in a folder of its own.
	void SetUp() override
	{
		mkdir(fRuntime.Path().c_str(), 0700);
		fRuntimeVariable = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", fRuntime.Path().c_str());
	}
	void TearDown() override
	{
		fBridge.reset();
		fRuntimeVariable.reset();
	}

	void StartBridge(const std::vector<std::string>& environment = {})
	{
		ChildOptions options;
		// An X11 session, whatever the session the tests run in.
		options.environment = {"XDG_SESSION_TYPE=x11", "WAYLAND_DISPLAY="};
		options.environment.insert(options.environment.end(), environment.begin(),
			environment.end());
		options.output = ChildStream::Discard;
		fBridge = std::make_unique<ChildProcess>(
			std::vector<std::string>{BinaryPath("tovaris-keys"), kSignature}, options);
		ASSERT_TRUE(WaitUntil([] { return be_roster->IsRunning(kSignature); }));
	}

	// What the bridge wrote on standard error once it holds `text`.
	std::string WaitForError(const std::string& text)
	{
		// The result of the wait is not checked here. The caller gets all of standard error either
		// way and searches it, so a text that never came fails there with what was written
		// instead.
		fBridge->WaitForError(text);
		return fBridge->Error();
	}

	// Sends one 'KEYS' message and returns the answer, with five seconds (5000000 microseconds)
	// each for delivery and for the reply. A failed delivery is reported with EXPECT, because
	// ASSERT cannot be used in a function that returns a value.
	static BMessage SendKeys(const char* keys)
	{
		BMessage message(kKeysCodeForTest), reply;
		message.AddString("keys", keys);
		EXPECT_EQ(BMessenger(kSignature).SendMessage(&message, &reply, 5000000, 5000000), B_OK);
		return reply;
	}

	static constexpr uint32 kKeysCodeForTest = 'KEYS';
	TempDir fRuntime;
	std::unique_ptr<ScopedEnv> fRuntimeVariable;
	std::unique_ptr<ChildProcess> fBridge;
};

} // namespace

TEST_F(KeysBridgeTest, AWindowOfTheKitsReceivesTheChordAndTheNamedKeysym)
{
	RecorderWindow target;
	ASSERT_TRUE(target.Open("Keys target"));
	StartBridge();
	std::string line = WaitForError("XTEST");
	EXPECT_NE(line.find("XTEST extension on " + std::string(getenv("DISPLAY"))), std::string::npos)
		<< line;

	auto keys = [&] { return target.Keys(); };
	EXPECT_EQ(SendKeys("ctrl+alt+Right").what, (uint32)B_REPLY);
	ASSERT_TRUE(WaitUntil([&] { return keys().size() == 1; })) << keys().size();
	EXPECT_EQ(keys()[0].bytes, std::string(1, (char)B_RIGHT_ARROW));
	EXPECT_EQ(keys()[0].modifiers & (B_CONTROL_KEY | B_COMMAND_KEY | B_SHIFT_KEY),
		(uint32)(B_CONTROL_KEY | B_COMMAND_KEY));

	// By keysym name, one on the shifted level among them, in two chords.
	EXPECT_EQ(SendKeys("Return exclam").what, (uint32)B_REPLY);
	ASSERT_TRUE(WaitUntil([&] { return keys().size() == 3; })) << keys().size();
	EXPECT_EQ(keys()[1].bytes, std::string(1, (char)B_ENTER));
	EXPECT_EQ(keys()[1].modifiers & (B_CONTROL_KEY | B_COMMAND_KEY), 0u);
	EXPECT_EQ(keys()[2].bytes, "!");
}

TEST_F(KeysBridgeTest, AKeyThatCannotBeTypedAnswersAnErrorAndSaysSo)
{
	StartBridge();
	struct Case {
		const char* keys;
		const char* reason;
	};
	const Case cases[] = {
		{"ctrl+Nonsense", "no key is named \"Nonsense\""},
		{"ctrl+", "a key is missing"},
		// A symbol of another layout than the server's: the keyboard map is everybody's, so
		// nothing is lent to it.
		{"ctrl+Cyrillic_zhe", "no key of this keyboard gives Cyrillic_zhe"},
	};
	// Each refusal has to appear twice, in the reply to the sender and on the bridge's standard
	// error.
	for (const Case& item : cases) {
		BMessage reply = SendKeys(item.keys);
		EXPECT_EQ(reply.what, (uint32)B_ERROR) << item.keys;
		EXPECT_NE(std::string(reply.GetString("error", "")).find(item.reason), std::string::npos)
			<< reply.GetString("error", "");
		EXPECT_NE(WaitForError(item.reason).find(item.reason), std::string::npos);
	}
	// The right code without a "keys" string must still be answered, with an error, rather than
	// leave the sender waiting.
	BMessage noText('KEYS'), reply;
	ASSERT_EQ(BMessenger(kSignature).SendMessage(&noText, &reply, 5000000, 5000000), B_OK);
	EXPECT_EQ(reply.what, (uint32)B_ERROR);
	BMessage suites(B_GET_SUPPORTED_SUITES);
	ASSERT_EQ(BMessenger(kSignature).SendMessage(&suites, &reply, 5000000, 5000000), B_OK);
	EXPECT_STREQ(reply.GetString("suites", ""), "suite/vnd.Tovaris-Keys");
}

TEST_F(KeysBridgeTest, WithNeitherDisplayNorUinputItSaysWhyAndAnswersSo)
{
	// Both ways of sending keys are closed, and the one message has to give the reason for each.
	// The bridge stays up all the same, so that a sender gets the reason in a reply.
	StartBridge({"DISPLAY=", "TOVARIS_UINPUT_DEVICE=/nonexistent/uinput"});
	std::string line = WaitForError("cannot send keys");
	EXPECT_NE(line.find("DISPLAY is not set"), std::string::npos) << line;
	EXPECT_NE(line.find("cannot open /nonexistent/uinput"), std::string::npos) << line;
	BMessage reply = SendKeys("Return");
	EXPECT_EQ(reply.what, (uint32)B_ERROR);
	EXPECT_NE(std::string(reply.GetString("error", "")).find("cannot send keys"),
		std::string::npos);
}

TEST_F(KeysBridgeTest, QuitsOnSignalsAndTakesItsSocketAlong)
{
	for (int signal : {SIGTERM, SIGINT}) {
		StartBridge();
		fBridge->Signal(signal);
		// Status 0 means that the signal was handled and the program ended by itself; a process
		// killed by the signal would not exit normally. The signature must be gone from the roster
		// before the next round starts a bridge under it.
		EXPECT_EQ(fBridge->WaitForExit(), 0) << signal;
		EXPECT_FALSE(be_roster->IsRunning(kSignature));
	}
}

TEST_F(KeysBridgeTest, ADisplayThatGoesAwayEndsTheBridgeCleanly)
{
	// A server of its own can be killed without taking the display from the other tests.
	XvfbServer own;
	ASSERT_TRUE(own.Start()) << own.Error();
	StartBridge({"DISPLAY=" + own.Display()});
	// Waiting for this line makes sure the bridge is connected before the server dies. Killed
	// earlier, it would be a failure to connect that was tested.
	EXPECT_NE(WaitForError("XTEST").find("on " + own.Display()), std::string::npos);
	own.Kill();
	EXPECT_EQ(fBridge->WaitForExit(), 0) << fBridge->Error();
	EXPECT_NE(fBridge->Error().find("the X server closed the connection"), std::string::npos)
		<< fBridge->Error();
	EXPECT_FALSE(be_roster->IsRunning(kSignature));
}
