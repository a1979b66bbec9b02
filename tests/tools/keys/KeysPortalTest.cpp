// tovaris-keys in a Wayland session where the account may not open uinput: the keys go through
// the desktop's RemoteDesktop portal (a stand-in on the test's private bus that records every
// call), not through the X server that Xwayland would be; the portal's refusal is the reply,
// its restore token is kept for the next start, and an X11 session keeps XTEST.
#include "FakePortal.h"
#include "KeyRecorder.h"

#include <ChildProcess.h>
#include <KeyString.h>
#include <SessionBus.h>

#include <AppDefs.h>
#include <Messenger.h>
#include <Roster.h>

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <sys/stat.h>

using namespace tovaris_test;
using namespace keys_test;

namespace {

const char* kSignature = "application/x-vnd.Tovaris-KeysPortalTest";
const char* kRefused = "the desktop refused key presses";

std::string ErrorText(const BMessage& reply)
{
	return reply.GetString("error", "");
}

// Press and release of each key of a chord as the stand-in records them, keysyms in hex.
std::vector<std::string> ChordLines(const std::vector<unsigned>& keysyms)
{
	std::vector<std::string> lines;
	char line[64];
	for (unsigned keysym : keysyms) {
		snprintf(line, sizeof(line), "keysym %x 1", keysym);
		lines.push_back(line);
	}
	for (auto keysym = keysyms.rbegin(); keysym != keysyms.rend(); ++keysym) {
		snprintf(line, sizeof(line), "keysym %x 0", *keysym);
		lines.push_back(line);
	}
	return lines;
}

class KeysPortalTest : public testing::Test {
protected:
	void SetUp() override
	{
		mkdir(fRuntime.Path().c_str(), 0700);
		ASSERT_TRUE(fBus.Started());
	}
	void TearDown() override { fBridge.reset(); }

	// The bridge in a session of `type`, without uinput, with the test's Xvfb as DISPLAY.
	void StartBridge(const char* type = "wayland", const std::vector<std::string>& more = {})
	{
		ChildOptions options;
		options.environment = {std::string("XDG_SESSION_TYPE=") + type,
			"WAYLAND_DISPLAY=", "TOVARIS_UINPUT_DEVICE=/nonexistent/uinput",
			"XDG_STATE_HOME=" + fState.Path()};
		options.environment.insert(options.environment.end(), more.begin(), more.end());
		options.output = ChildStream::Discard;
		fBridge = std::make_unique<ChildProcess>(
			std::vector<std::string>{BinaryPath("tovaris-keys"), kSignature}, options);
		ASSERT_TRUE(WaitUntil([] { return be_roster->IsRunning(kSignature); }));
	}

	static BMessage SendKeys(const char* keys)
	{
		BMessage message('KEYS'), reply;
		message.AddString("keys", keys);
		if (BMessenger(kSignature).SendMessage(&message, &reply, 10000000, 10000000) != B_OK)
			reply.what = B_NO_REPLY;
		return reply;
	}

	std::string TokenPath() const { return fState.Path() + "/tovaris/keys-restore-token"; }

	TempDir fRuntime;
	ScopedEnv fRuntimeVariable{"XDG_RUNTIME_DIR", fRuntime.Path().c_str()};
	TempDir fState;
	SessionBus fBus;
	std::unique_ptr<ChildProcess> fBridge;
};

} // namespace

TEST_F(KeysPortalTest, AChordGoesThroughThePortalPressedAndReleasedAndNothingThroughXTest)
{
	RecorderWindow target;
	ASSERT_TRUE(target.Open("Portal target"));
	FakePortal portal;
	ASSERT_TRUE(portal.Ready());
	StartBridge();
	ASSERT_TRUE(fBridge->WaitForError("RemoteDesktop portal")) << fBridge->Error();
	EXPECT_NE(fBridge->Error().find("(version 2)"), std::string::npos) << fBridge->Error();

	BMessage reply = SendKeys("ctrl+alt+Right");
	EXPECT_EQ(reply.what, (uint32)B_REPLY) << ErrorText(reply);
	EXPECT_FALSE(reply.HasString("warning"));
	std::vector<std::string> expected{"CreateSession", "SelectDevices persist_mode=2 types=1",
		"Start"};
	for (const std::string& line : ChordLines({0xffe3, 0xffe9, 0xff53}))
		expected.push_back(line);
	EXPECT_EQ(portal.Recorded(), expected);

	// The session is kept: the next keys go at once, one chord after the other.
	reply = SendKeys("Return shift+a");
	EXPECT_EQ(reply.what, (uint32)B_REPLY) << ErrorText(reply);
	expected = ChordLines({0xff0d});
	for (const std::string& line : ChordLines({0xffe1, 0x61}))
		expected.push_back(line);
	EXPECT_EQ(portal.Recorded(), expected);

	// A key the test types itself comes after anything the bridge could have sent through
	// the X server: the window has that key alone.
	ChildRun marker = RunToEnd({"xdotool", "key", "z"});
	ASSERT_EQ(marker.status, 0) << marker.err;
	ASSERT_TRUE(WaitUntil([&] { return !target.Keys().empty(); }));
	ASSERT_EQ(target.Keys().size(), 1u);
	EXPECT_EQ(target.Keys()[0].bytes, "z");

	// The session ends with the bridge.
	fBridge->Signal(SIGTERM);
	EXPECT_EQ(fBridge->WaitForExit(), 0) << fBridge->Error();
	EXPECT_EQ(portal.Next(), "Close");
}

TEST_F(KeysPortalTest, ARefusedDialogIsTheErrorReplyAndIsNotAskedAgainAtOnce)
{
	FakePortal portal({"--refuse"});
	ASSERT_TRUE(portal.Ready());
	StartBridge();
	ASSERT_TRUE(fBridge->WaitForError("RemoteDesktop portal")) << fBridge->Error();

	BMessage reply = SendKeys("ctrl+alt+Right");
	EXPECT_EQ(reply.what, (uint32)B_ERROR);
	EXPECT_EQ(ErrorText(reply), kRefused);
	// The session the dialog was for is given back.
	for (const char* call :
		{"CreateSession", "SelectDevices persist_mode=2 types=1", "Start refused", "Close"})
		EXPECT_EQ(portal.Next(), call);
	EXPECT_TRUE(fBridge->WaitForError(kRefused));

	// Not a dialog for every press of the remote: the next key is refused without asking.
	reply = SendKeys("Return");
	EXPECT_EQ(reply.what, (uint32)B_ERROR);
	EXPECT_EQ(ErrorText(reply), kRefused);
	EXPECT_EQ(portal.Recorded(), std::vector<std::string>{});
	struct stat status;
	EXPECT_NE(stat(TokenPath().c_str(), &status), 0);
}

TEST_F(KeysPortalTest, TheRestoreTokenIsKeptPrivatelyAndSentOnTheNextStart)
{
	struct Start {
		const char* given;
		const char* expectedSelect;
	};
	// The first start asks with no token; each later one sends the one the start before got.
	const Start starts[] = {
		{"token-1", "SelectDevices persist_mode=2 types=1"},
		{"token-2", "SelectDevices persist_mode=2 restore_token=token-1 types=1"},
		{"token-3", "SelectDevices persist_mode=2 restore_token=token-2 types=1"},
	};
	for (const Start& start : starts) {
		SCOPED_TRACE(start.given);
		FakePortal portal({"--token", start.given});
		ASSERT_TRUE(portal.Ready());
		StartBridge();
		ASSERT_TRUE(fBridge->WaitForError("RemoteDesktop portal")) << fBridge->Error();
		BMessage reply = SendKeys("Escape");
		EXPECT_EQ(reply.what, (uint32)B_REPLY) << ErrorText(reply);
		std::vector<std::string> recorded = portal.Recorded();
		ASSERT_GE(recorded.size(), 2u);
		EXPECT_EQ(recorded[1], start.expectedSelect);
		EXPECT_EQ(ReadFile(TokenPath()), std::string(start.given) + "\n");
		struct stat status;
		ASSERT_EQ(stat(TokenPath().c_str(), &status), 0);
		EXPECT_EQ(status.st_mode & 0777, 0600u);
		fBridge->Signal(SIGTERM);
		EXPECT_EQ(fBridge->WaitForExit(), 0);
	}
}

TEST_F(KeysPortalTest, APortalWithoutPersistenceIsAskedWithoutIt)
{
	// A token left from elsewhere is not offered to a portal that cannot take it.
	ASSERT_EQ(mkdir((fState.Path() + "/tovaris").c_str(), 0700), 0);
	fState.Write("tovaris/keys-restore-token", "old-token\n");
	FakePortal portal({"--version", "1"});
	ASSERT_TRUE(portal.Ready());
	StartBridge();
	ASSERT_TRUE(fBridge->WaitForError("(version 1)")) << fBridge->Error();
	EXPECT_EQ(SendKeys("Escape").what, (uint32)B_REPLY);
	std::vector<std::string> recorded = portal.Recorded();
	ASSERT_GE(recorded.size(), 2u);
	EXPECT_EQ(recorded[1], "SelectDevices types=1");
}

TEST_F(KeysPortalTest, WithoutThePortalXTestSaysOnlyXProgramsGetTheKeysAndAnX11SessionKeepsIt)
{
	RecorderWindow target;
	ASSERT_TRUE(target.Open("XTEST target"));
	struct Case {
		const char* session;
		bool portalRuns;
		const char* line;
		bool warns;
	};
	const Case cases[] = {
		// No portal on the bus: XTEST, said to reach only X programs.
		{"wayland", false, "only X programs get them", true},
		// Under X11 a portal on the bus changes nothing.
		{"x11", true, "XTEST extension on", false},
	};
	size_t typed = 0;
	for (const Case& item : cases) {
		SCOPED_TRACE(item.session);
		std::unique_ptr<FakePortal> portal;
		if (item.portalRuns) {
			portal = std::make_unique<FakePortal>();
			ASSERT_TRUE(portal->Ready());
		}
		StartBridge(item.session);
		ASSERT_TRUE(fBridge->WaitForError(item.line)) << fBridge->Error();
		BMessage reply = SendKeys("ctrl+alt+Right");
		EXPECT_EQ(reply.what, (uint32)B_REPLY) << ErrorText(reply);
		EXPECT_EQ(reply.HasString("warning"), item.warns);
		ASSERT_TRUE(WaitUntil([&] { return target.Keys().size() == typed + 1; }))
			<< target.Keys().size();
		EXPECT_EQ(target.Keys()[typed].bytes, std::string(1, (char)B_RIGHT_ARROW));
		typed++;
		if (portal != nullptr) {
			EXPECT_EQ(portal->Recorded(), std::vector<std::string>{});
		}
		fBridge->Signal(SIGTERM);
		EXPECT_EQ(fBridge->WaitForExit(), 0);
	}
}

TEST_F(KeysPortalTest, WhichNamesTheWayTheBridgeWouldTake)
{
	struct Case {
		const char* session;
		bool portalRuns;
		bool display;
		const char* expected;
		int status;
	};
	const Case cases[] = {
		{"wayland", true, true, "portal: sending keys through the desktop's RemoteDesktop portal",
			0},
		{"wayland", false, true, "xtest: sending keys through the X server's XTEST", 0},
		{"x11", true, true, "xtest: sending keys through the X server's XTEST", 0},
		{"wayland", false, false, "none: cannot send keys in this Wayland session", 1},
	};
	for (const Case& item : cases) {
		SCOPED_TRACE(std::string(item.session) + (item.portalRuns ? " with" : " without"));
		std::unique_ptr<FakePortal> portal;
		if (item.portalRuns) {
			portal = std::make_unique<FakePortal>();
			ASSERT_TRUE(portal->Ready());
		}
		ChildOptions options;
		options.environment = {std::string("XDG_SESSION_TYPE=") + item.session,
			"WAYLAND_DISPLAY=", "TOVARIS_UINPUT_DEVICE=/nonexistent/uinput"};
		if (!item.display)
			options.environment.push_back("DISPLAY=");
		ChildRun run = RunToEnd({BinaryPath("tovaris-keys"), "--which"}, options);
		EXPECT_EQ(run.status, item.status) << run.err;
		EXPECT_EQ(run.out.rfind(item.expected, 0), 0u) << run.out;
		if (strcmp(item.session, "wayland") == 0) {
			// uinput was tried first, and why it is not the way is said.
			EXPECT_NE(run.out.find("/nonexistent/uinput"), std::string::npos) << run.out;
		}
		if (portal != nullptr) {
			EXPECT_EQ(portal->Recorded(), std::vector<std::string>{});
		}
	}
}

// The Desktop configuration's Keys tab, carried out as the program does, in a Wayland session:
// each function's keys reach the portal.
TEST_F(KeysPortalTest, TheDesktopConfigurationsKeysTabWorksThroughThePortal)
{
	const std::string configuration = std::string(TOVARIS_SOURCE_DIR)
		+ "/Configurations/Desktop.zepc";
	ChildRun dump = RunToEnd({BinaryPath("tovaris-config"), "dump", "--json", configuration});
	ASSERT_EQ(dump.status, 0) << dump.err;
	nlohmann::json tree = nlohmann::json::parse(dump.out);
	FakePortal portal;
	ASSERT_TRUE(portal.Ready());
	// The configuration's own signature, on the test's private roster.
	ChildOptions options;
	options.environment = {"XDG_SESSION_TYPE=wayland", "WAYLAND_DISPLAY=wayland-test",
		"TOVARIS_UINPUT_DEVICE=/nonexistent/uinput", "XDG_STATE_HOME=" + fState.Path(), "DISPLAY="};
	options.output = ChildStream::Discard;
	std::string signature = tree["signature"];
	fBridge = std::make_unique<ChildProcess>(
		std::vector<std::string>{BinaryPath("tovaris-keys"), signature}, options);
	ASSERT_TRUE(WaitUntil([&] { return be_roster->IsRunning(signature.c_str()); }));
	ASSERT_TRUE(fBridge->WaitForError("RemoteDesktop portal")) << fBridge->Error();

	int functions = 0;
	bool asked = false;
	for (const auto& tab : tree["tabs"]) {
		if (tab["title"] != "Keys")
			continue;
		for (const auto& function : tab["functions"]) {
			std::string title = function["title"];
			SCOPED_TRACE(title);
			std::string keys = function["dataFields"][0]["string"];
			ChildRun run = RunToEnd(
				{BinaryPath("tovaris-config"), "run", configuration, "Keys", title});
			ASSERT_EQ(run.status, 0) << run.err;
			// The first key opens the session; a chord's lines follow in press order.
			std::vector<KeyChord> chords;
			std::string error;
			ASSERT_EQ(ParseKeyString(keys, &chords, &error), B_OK) << error;
			std::vector<std::string> expected;
			if (!asked)
				expected = {"CreateSession", "SelectDevices persist_mode=2 types=1", "Start"};
			asked = true;
			for (const KeyChord& chord : chords) {
				for (const std::string& line :
					ChordLines(std::vector<unsigned>(chord.begin(), chord.end())))
					expected.push_back(line);
			}
			std::vector<std::string> recorded;
			for (size_t i = 0; i < expected.size(); i++)
				recorded.push_back(portal.Next());
			EXPECT_EQ(recorded, expected);
			functions++;
		}
	}
	EXPECT_GE(functions, 5);
}
