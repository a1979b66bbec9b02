// tovaris-mpris against a real player (mpv with mpv-mpris) and players of the test's own, each
// test on its own session bus and roster; the player's state is read back through its own
// MPRIS properties, by a connection of the test.
#include "BridgeTestSupport.h"

#include <MpvPlayer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>

using namespace tovaris_test;

namespace {

const char* kSignature = "application/x-vnd.Tovaris-MPRIS";
const char* kPath = "/org/mpris/MediaPlayer2";
const char* kPlayer = "org.mpris.MediaPlayer2.Player";
// A std::string, unlike its neighbours, because tests append an instance suffix to it and StartMpv
// compares names with it.
const std::string kMpv = "org.mpris.MediaPlayer2.mpv";

// Without a player the message carries no specifier, which leaves the choice to the bridge. With
// one, the short name goes into a "Player" specifier, such as "mpv" for
// org.mpris.MediaPlayer2.mpv.
BMessage Verb(uint32 what, const char* player = nullptr)
{
	BMessage message(what);
	if (player != nullptr)
		message.AddSpecifier("Player", player);
	return message;
}

// The offset is relative to the current position: 10 moves forward, -4 moves back.
BMessage Seek(int32 seconds)
{
	BMessage message('SEEK');
	message.AddInt32("seconds", seconds);
	return message;
}

// The callback fills in "data" so that each caller picks its type as well as its value: the tests
// pass Int32, Int8, String and Bool. The property itself travels as a direct specifier.
BMessage Set(const char* property, std::function<void(BMessage&)> data)
{
	BMessage message('BSET');
	data(message);
	message.AddSpecifier(property);
	return message;
}

class MprisBridgeTest : public testing::Test {
protected:
	void SetUp() override
	{
		// A fatal failure here keeps the test body from running, but TearDown still runs, hence
		// its null check on fClient.
		ASSERT_TRUE(fBus.Started());
		fClient = fBus.Connect();
		ASSERT_NE(fClient, nullptr);
		fMpv = MpvCommand(fRoster.Dir().Path());
		ASSERT_FALSE(fMpv.empty()) << "mpv or mpv-mpris is not installed";
	}
	void TearDown() override
	{
		if (fClient != nullptr)
			sd_bus_unref(fClient);
	}

	// mpv, paused at the start of a.wav (then b.wav) at half volume, once on the bus as `name`
	// (followed by its process id when not kMpv) with its file loaded.
	std::unique_ptr<ChildProcess> StartMpv(const std::string& name = kMpv, int index = 0)
	{
		auto mpv = std::make_unique<ChildProcess>(fMpv,
			ProgramOptions(fRoster.Dir().File("mpv" + std::to_string(index) + ".log")));
		std::string busName = name == kMpv ? name : name + std::to_string(mpv->Pid());
		if (!fBus.WaitForName(busName))
			return nullptr;
		// Until its file has loaded it is idle ("Stopped") and cannot seek; its length is
		// known once it has.
		if (!WaitUntil([&] { return Metadata(busName, "mpris:length") == "60000000"; },
				std::chrono::seconds(10)))
			return nullptr;
		return mpv;
	}

	std::unique_ptr<ChildProcess> StartMpris()
	{
		return StartBridge("tovaris-mpris", kSignature, Errors());
	}

	// The file handed to StartBridge for the bridge's error lines; tests read it back both to
	// explain a failed start and to check what was reported.
	std::string Errors() const { return fRoster.Dir().File("bridge.errors"); }

	// Returns "(error)" when the property cannot be read. No expected state has that text, so a
	// WaitUntil condition simply stays false and is tried again.
	std::string Text(const std::string& player, const char* property)
	{
		char* value = nullptr;
		if (sd_bus_get_property_string(fClient, player.c_str(), kPath, kPlayer, property, nullptr,
				&value)
			< 0)
			return "(error)";
		// sd-bus allocates the string for the caller, so it is copied and then freed.
		std::string text = value;
		free(value);
		return text;
	}
	// Reads a double ('d') as it is, or an int64 ('x') in microseconds as seconds: 10000000 gives
	// 10.0. A failed read gives -1, which lies outside the ranges the tests accept for volume and
	// position.
	double Number(const std::string& player, const char* property, char type = 'd')
	{
		double value = -1;
		int64_t position = -1;
		int result = type == 'd' ? sd_bus_get_property_trivial(fClient, player.c_str(), kPath,
						 kPlayer, property, nullptr, 'd', &value)
								 : sd_bus_get_property_trivial(fClient, player.c_str(), kPath,
									 kPlayer, property, nullptr, 'x', &position);
		if (result < 0)
			return -1;
		return type == 'd' ? value : position / 1e6;
	}
	bool Flag(const std::string& player, const char* property)
	{
		// sd-bus stores a D-Bus boolean in an int, not in a C++ bool. If the read fails the 0
		// stays, so an error looks like false; only an expectation of true proves anything.
		int value = 0;
		sd_bus_get_property_trivial(fClient, player.c_str(), kPath, kPlayer, property, nullptr, 'b',
			&value);
		return value != 0;
	}
	// One entry of the player's Metadata, a text or a length, as text.
	std::string Metadata(const std::string& player, const char* key)
	{
		sd_bus_message* reply = nullptr;
		if (sd_bus_get_property(fClient, player.c_str(), kPath, kPlayer, "Metadata", nullptr,
				&reply, "a{sv}")
			< 0)
			return "(error)";
		std::string found = "(none)";
		// Metadata is an array of key and variant pairs. Entering a container gives 0 at the end
		// of the array, which ends the loop.
		if (sd_bus_message_enter_container(reply, 'a', "{sv}") > 0) {
			while (sd_bus_message_enter_container(reply, 'e', "sv") > 0) {
				const char *name = nullptr, *text = nullptr;
				int64_t length = 0;
				sd_bus_message_read(reply, "s", &name);
				// Each branch has to consume the value, because sd-bus does not leave an entry
				// that has unread content. A read with the wrong variant type fails without
				// consuming it, so text is tried first, then a length, and other types are
				// skipped.
				if (strcmp(name, key) != 0)
					sd_bus_message_skip(reply, "v");
				else if (sd_bus_message_read(reply, "v", "s", &text) > 0)
					found = text;
				else if (sd_bus_message_read(reply, "v", "x", &length) > 0)
					found = std::to_string(length);
				else
					sd_bus_message_skip(reply, "v");
				sd_bus_message_exit_container(reply);
			}
		}
		// The texts read above point into the reply, so it is released only after the wanted one
		// was copied into `found`.
		sd_bus_message_unref(reply);
		return found;
	}
	// The tests expect the file name here, "a.wav" or "b.wav", and tell the current track by it.
	std::string Title(const std::string& player) { return Metadata(player, "xesam:title"); }

	RosterEnvironment fRoster;
	SessionBus fBus;
	// Owned by the fixture and released in TearDown.
	sd_bus* fClient = nullptr;
	std::vector<std::string> fMpv;
};

} // namespace

// One player goes through the whole list, so each step starts from the state the one before left
// behind. Reordering or removing a step changes what the later ones must expect.
TEST_F(MprisBridgeTest, EachVerbAndPropertyReachesThePlayer)
{
	auto mpv = StartMpv();
	ASSERT_NE(mpv, nullptr) << ReadFile(fRoster.Dir().File("mpv0.log"));
	auto bridge = StartMpris();
	ASSERT_NE(bridge, nullptr) << ReadFile(Errors());
	ASSERT_EQ(Text(kMpv, "PlaybackStatus"), "Paused");

	struct Step {
		const char* label;
		BMessage message;
		std::function<bool()> done;
	};
	// Volumes are floating point, so they are compared with a small tolerance.
	auto near = [](double value, double wanted) { return std::fabs(value - wanted) < 0.001; };
	// The seeks come first, while the player is paused and its position stands still: 0 + 10 = 10
	// s, then 10 - 4 = 6 s, each within 0.1 s. The volume goes from 0.50 to 0.55, then 0.55 - 0.80
	// is held at 0, and 0 + 1.20 is held at 1. Loop takes a String as well as a Bool, where false
	// reads back as "None".
	const std::vector<Step> steps = {
		{"forward 10 s", Seek(10),
			[&] {
				double at = Number(kMpv, "Position", 'x');
				return at >= 9.9 && at < 10.1;
			}},
		{"back 4 s", Seek(-4),
			[&] {
				double at = Number(kMpv, "Position", 'x');
				return at >= 5.9 && at < 6.1;
			}},
		{"play", Verb('PLAY'), [&] { return Text(kMpv, "PlaybackStatus") == "Playing"; }},
		{"pause", Verb('PAUS'), [&] { return Text(kMpv, "PlaybackStatus") == "Paused"; }},
		{"play or pause", Verb('PLPS'), [&] { return Text(kMpv, "PlaybackStatus") == "Playing"; }},
		{"play or pause again", Verb('PLPS', "mpv"),
			[&] { return Text(kMpv, "PlaybackStatus") == "Paused"; }},
		{"next", Verb('NEXT'), [&] { return Title(kMpv) == "b.wav"; }},
		{"previous", Verb('PREV'), [&] { return Title(kMpv) == "a.wav"; }},
		{"volume up 5 %", Set("Volume", [](BMessage& m) { m.AddInt32("data", 5); }),
			[&] { return near(Number(kMpv, "Volume"), 0.55); }},
		{"volume down, kept at 0 %", Set("Volume", [](BMessage& m) { m.AddInt32("data", -80); }),
			[&] { return near(Number(kMpv, "Volume"), 0); }},
		{"volume up, kept at 100 %", Set("Volume", [](BMessage& m) { m.AddInt8("data", 120); }),
			[&] { return near(Number(kMpv, "Volume"), 1); }},
		{"loop the track", Set("Loop", [](BMessage& m) { m.AddString("data", "Track"); }),
			[&] { return Text(kMpv, "LoopStatus") == "Track"; }},
		{"loop off", Set("Loop", [](BMessage& m) { m.AddBool("data", false); }),
			[&] { return Text(kMpv, "LoopStatus") == "None"; }},
		{"shuffle", Set("Shuffle", [](BMessage& m) { m.AddBool("data", true); }),
			[&] { return Flag(kMpv, "Shuffle"); }},
		{"stop", Verb('STOP'), [&] { return Text(kMpv, "PlaybackStatus") == "Stopped"; }},
	};
	for (const Step& step : steps) {
		SCOPED_TRACE(step.label);
		// Ask gets a copy, so the message in the const list stays as it was written.
		BMessage message(step.message);
		BMessage reply = Ask(kSignature, message);
		EXPECT_EQ(reply.what, (uint32)B_REPLY) << ErrorText(reply);
		// The player may publish its new state a little after the bridge has replied, so the state
		// is waited for instead of being read once.
		EXPECT_TRUE(WaitUntil(step.done))
			<< Text(kMpv, "PlaybackStatus") << " at " << Number(kMpv, "Position", 'x') << " s";
	}
	// None of the accepted messages may leave a line on the error stream.
	EXPECT_EQ(ReadFile(Errors()), "");
}

// A volume key held down sends its message again and again without waiting: every one counts.
TEST_F(MprisBridgeTest, AHeldKeyGivesExactlyItsSteps)
{
	auto mpv = StartMpv();
	ASSERT_NE(mpv, nullptr);
	auto bridge = StartMpris();
	ASSERT_NE(bridge, nullptr);
	BMessenger messenger(kSignature);
	// With no reply asked for, the messages pile up faster than they are answered. Starting at
	// 0.50, 40 steps of 1 % end at 0.10, well above 0, so the lower limit cannot hide a step too
	// many.
	for (int i = 0; i < 40; i++) {
		BMessage softer = Set("Volume", [](BMessage& m) { m.AddInt32("data", -1); });
		ASSERT_EQ(messenger.SendMessage(&softer, nullptr, B_INFINITE_TIMEOUT), B_OK);
	}
	// Handled in order, so the answer to a last step of nothing comes after all of them.
	BMessage none = Set("Volume", [](BMessage& m) { m.AddInt32("data", 0); });
	EXPECT_EQ(Ask(kSignature, none).what, (uint32)B_REPLY);
	// Read once, without waiting: the reply above already came after the 40 steps. A single lost
	// step would show as 0.11.
	EXPECT_NEAR(Number(kMpv, "Volume"), 0.10, 1e-9);
}

TEST_F(MprisBridgeTest, WithoutAName_ThePlayingPlayerElseTheOneThatPlayedLast)
{
	auto first = StartMpv();
	ASSERT_NE(first, nullptr);
	// The first player holds the plain name, so the second is waited for under its instance name.
	auto second = StartMpv(kMpv + ".instance", 1);
	ASSERT_NE(second, nullptr);
	std::string other = kMpv + ".instance" + std::to_string(second->Pid());
	auto bridge = StartMpris();
	ASSERT_NE(bridge, nullptr);

	// The second plays, started by another program; the bridge learns it from its signal.
	ASSERT_GE(
		sd_bus_call_method(fClient, other.c_str(), kPath, kPlayer, "Play", nullptr, nullptr, ""),
		0);
	ASSERT_TRUE(WaitUntil([&] { return Text(other, "PlaybackStatus") == "Playing"; }));
	// The signal may not have reached the bridge yet. Until it has, the pause can go to the first
	// player, which is paused already and does not change, and the reply is still B_REPLY. So the
	// second player's state is checked too, and the message is sent again until that one has
	// paused.
	EXPECT_TRUE(WaitUntil([&] {
		BMessage pause = Verb('PAUS');
		return Ask(kSignature, pause).what == B_REPLY && Text(other, "PlaybackStatus") == "Paused";
	}));
	// Both paused now: the one that played last.
	BMessage play = Verb('PLAY');
	EXPECT_EQ(Ask(kSignature, play).what, (uint32)B_REPLY);
	EXPECT_TRUE(WaitUntil([&] { return Text(other, "PlaybackStatus") == "Playing"; }));
	// Shows that the message went to one player and not to both.
	EXPECT_EQ(Text(kMpv, "PlaybackStatus"), "Paused");
	// A name picks its player whatever plays.
	BMessage named = Verb('PLAY', "mpv");
	// "mpv" means the exact name, so it reaches the first player although the second is an
	// instance of mpv and is playing.
	EXPECT_EQ(Ask(kSignature, named).what, (uint32)B_REPLY);
	EXPECT_TRUE(WaitUntil([&] { return Text(kMpv, "PlaybackStatus") == "Playing"; }));
}

// A player alone is not watched for its signals; the one the bridge played and paused while it was
// alone is still the one that played last once a second player comes (which, first by name,
// would be the choice among players that never played).
TEST_F(MprisBridgeTest, APlayerDrivenWhileAlone_StaysTheChoiceWhenASecondComes)
{
	// mpv names the first of its kind plainly and the others after their process: the one
	// alone is to be last by name, so the plain name is taken and given up before the bridge
	// comes.
	auto plain = StartMpv();
	ASSERT_NE(plain, nullptr);
	auto first = StartMpv(kMpv + ".instance", 1);
	ASSERT_NE(first, nullptr);
	std::string mine = kMpv + ".instance" + std::to_string(first->Pid());
	plain.reset();
	ASSERT_TRUE(WaitUntil([&] { return Text(kMpv, "PlaybackStatus") == "(error)"; }));
	auto bridge = StartMpris();
	ASSERT_NE(bridge, nullptr);
	for (uint32 what : {(uint32)'PLAY', (uint32)'PAUS'}) {
		BMessage verb = Verb(what);
		EXPECT_EQ(Ask(kSignature, verb).what, (uint32)B_REPLY);
	}
	EXPECT_TRUE(WaitUntil([&] { return Text(mine, "PlaybackStatus") == "Paused"; }));

	auto second = StartMpv(kMpv, 2);
	ASSERT_NE(second, nullptr);
	const std::string& other = kMpv;
	// Once the bridge has served a call named for it, it has asked its state first: both have
	// told they are paused, and neither was seen to play.
	EXPECT_TRUE(WaitUntil([&] {
		BMessage named = Verb('PAUS', "mpv");
		return Ask(kSignature, named).what == B_REPLY;
	}));
	BMessage toggle = Verb('PLPS');
	EXPECT_EQ(Ask(kSignature, toggle).what, (uint32)B_REPLY);
	EXPECT_TRUE(WaitUntil([&] { return Text(mine, "PlaybackStatus") == "Playing"; }));
	EXPECT_EQ(Text(other, "PlaybackStatus"), "Paused");
}

TEST_F(MprisBridgeTest, NoSuchPlayerOrABadMessage_IsAnsweredWithAnErrorAndALine)
{
	// No player exists at this point, so even a well-formed verb fails. This failure writes the
	// first line of the error file, which the count at the end includes.
	auto bridge = StartMpris();
	ASSERT_NE(bridge, nullptr);
	BMessage play = Verb('PLAY');
	BMessage reply = Ask(kSignature, play);
	EXPECT_EQ(reply.what, (uint32)B_ERROR);
	EXPECT_EQ(ErrorText(reply), "no media player on the session bus");

	auto mpv = StartMpv();
	ASSERT_NE(mpv, nullptr);
	struct Case {
		const char* label;
		BMessage message;
		uint32 what;
		const char* error;
	};
	// The property is named through an index specifier here, and the error must still be about the
	// unknown property.
	BMessage window('BSET');
	window.AddInt32("data", 5);
	window.AddSpecifier("Window", (int32)0);
	// A player runs from here on, so each failure comes from the message itself. A player that is
	// not found gives B_ERROR; a message the bridge cannot make sense of gives
	// B_MESSAGE_NOT_UNDERSTOOD.
	const std::vector<Case> cases = {
		{"a player that is not there", Verb('PLAY', "vlc"), (uint32)B_ERROR,
			"no media player \"vlc\" on the session bus"},
		{"an unknown code", Verb('XXXX'), B_MESSAGE_NOT_UNDERSTOOD,
			"cannot handle the message 'XXXX'"},
		{"a seek without seconds", Verb('SEEK'), B_MESSAGE_NOT_UNDERSTOOD,
			"'SEEK' needs an Int32 \"seconds\""},
		{"a set without a property", Verb('BSET'), B_MESSAGE_NOT_UNDERSTOOD,
			"'BSET' needs a property: Volume, Shuffle or Loop"},
		{"an unknown property", window, B_MESSAGE_NOT_UNDERSTOOD,
			"no property \"Window\" (there are Player, Volume, Shuffle and Loop)"},
		{"a loop of no kind", Set("Loop", [](BMessage& m) { m.AddString("data", "Sometimes"); }),
			B_MESSAGE_NOT_UNDERSTOOD,
			"'BSET' {\"Loop\"} needs a String \"data\": None, Track or Playlist"},
	};
	for (const Case& entry : cases) {
		SCOPED_TRACE(entry.label);
		BMessage message(entry.message);
		BMessage answer = Ask(kSignature, message);
		EXPECT_EQ(answer.what, entry.what);
		EXPECT_EQ(ErrorText(answer), entry.error);
	}
	// None of the refused messages changed the player.
	EXPECT_EQ(Text(kMpv, "PlaybackStatus"), "Paused");
	// One line each on standard error.
	std::vector<std::string> lines = ReadLines(Errors());
	// Six cases and the play without a player make seven lines. This is an ASSERT because the next
	// line indexes into the list; lines[0] belongs to that first play, so the "vlc" case is
	// lines[1].
	ASSERT_EQ(lines.size(), cases.size() + 1);
	EXPECT_EQ(lines[1], "tovaris-mpris: no media player \"vlc\" on the session bus");
}

// A player that appears after the bridge, and refuses what it is asked: its D-Bus error comes
// back as the reply.
TEST_F(MprisBridgeTest, APlayerThatRefuses_IsAnsweredWithItsDBusError)
{
	auto bridge = StartMpris();
	ASSERT_NE(bridge, nullptr);
	// The handler fails every call it is given, whatever its method.
	BusService refusing(fBus, "org.mpris.MediaPlayer2.refusing", kPath, [](sd_bus_message* call) {
		return sd_bus_reply_method_errorf(call, "org.mpris.MediaPlayer2.Player.Refused", "not now");
	});
	ASSERT_TRUE(refusing.Ready());
	std::string error;
	// Until the bridge has noticed the new name, it answers that there is no such player, which is
	// B_ERROR as well. Only the text "not now" shows that the call got through to the player, so
	// that is what ends the wait.
	EXPECT_TRUE(WaitUntil([&] {
		BMessage play = Verb('PLAY', "refusing");
		BMessage reply = Ask(kSignature, play);
		error = ErrorText(reply);
		return reply.what == (uint32)B_ERROR && error.find("not now") != std::string::npos;
	})) << error;
	// The reply names the method, the full bus name, the D-Bus error name and its text, in that
	// order.
	EXPECT_EQ(error,
		"Play on org.mpris.MediaPlayer2.refusing: org.mpris.MediaPlayer2.Player.Refused: not now");
}

// The shipped configuration, each function carried out as a key bound with Auto launch would:
// the first one starts the bridge through its shipped desktop entry.
TEST_F(MprisBridgeTest, TheShippedConfigurationDrivesThePlayer_StartingTheBridgeByAutoLaunch)
{
	auto mpv = StartMpv();
	ASSERT_NE(mpv, nullptr);
	std::string entry = "tovaris-mpris.desktop";
	std::filesystem::copy_file(std::string(TOVARIS_PACKAGING_DIR) + "/" + entry,
		fRoster.Applications() + "/" + entry);
	const char* path = getenv("PATH");
	ScopedEnv withTools("PATH", (BinaryPath("") + ":" + (path != nullptr ? path : "")).c_str());
	ASSERT_FALSE(be_roster->IsRunning(kSignature));

	struct Step {
		const char* tab;
		const char* function;
		std::function<bool()> done;
	};
	auto near = [](double value, double wanted) { return std::fabs(value - wanted) < 0.001; };
	const std::vector<Step> steps = {
		{"Playback", "Play or pause", [&] { return Text(kMpv, "PlaybackStatus") == "Playing"; }},
		{"Playback", "Play or pause", [&] { return Text(kMpv, "PlaybackStatus") == "Paused"; }},
		{"Playback", "Next", [&] { return Title(kMpv) == "b.wav"; }},
		{"Player", "Louder", [&] { return near(Number(kMpv, "Volume"), 0.55); }},
		{"Player", "Softer", [&] { return near(Number(kMpv, "Volume"), 0.50); }},
		{"Player", "Loop track", [&] { return Text(kMpv, "LoopStatus") == "Track"; }},
		{"Playback", "Stop", [&] { return Text(kMpv, "PlaybackStatus") == "Stopped"; }},
	};
	std::string configuration = std::string(TOVARIS_SOURCE_DIR)
		+ "/Configurations/Media player.zepc";
	for (const Step& step : steps) {
		SCOPED_TRACE(step.function);
		ChildProcess run({BinaryPath("tovaris-config"), "run", configuration, step.tab,
							 step.function, "--auto-launch"},
			ProgramOptions(fRoster.Dir().File("run.errors")));
		EXPECT_EQ(run.WaitForExit(), 0) << ReadFile(fRoster.Dir().File("run.errors"));
		EXPECT_TRUE(WaitUntil(step.done));
	}
	EXPECT_TRUE(be_roster->IsRunning(kSignature));
	EXPECT_TRUE(StopProgram(kSignature));
}

// tovaris-config run waits for the bridge's answer: a refusal fails the run with its reason.
TEST_F(MprisBridgeTest, RunOfAFunctionTheBridgeRefuses_ExitsOneWithTheBridgesReason)
{
	auto bridge = StartMpris();
	ASSERT_NE(bridge, nullptr);
	std::string configuration = std::string(TOVARIS_SOURCE_DIR)
		+ "/Configurations/Media player.zepc";
	ChildProcess run(
		{BinaryPath("tovaris-config"), "run", configuration, "Playback", "Play or pause"},
		ProgramOptions(fRoster.Dir().File("run.errors")));
	EXPECT_EQ(run.WaitForExit(), 1);
	EXPECT_EQ(ReadFile(fRoster.Dir().File("run.errors")),
		"tovaris-config: \"Play or pause\": no media player on the session bus\n");
}

// A player on the bus that never answers (first by name, so that it would be the choice among
// players that have told nothing) neither holds the bridge's start nor takes a call meant for
// mpv; a call named for it ends in its time-out while mpv is served meanwhile.
TEST_F(MprisBridgeTest, APlayerThatNeverAnswers_NeitherHoldsNorCapturesACallForAnother)
{
	auto mpv = StartMpv();
	ASSERT_NE(mpv, nullptr);
	std::mutex lock;
	std::vector<std::string> asked;
	BusService silent(fBus, "org.mpris.MediaPlayer2.aaa", kPath, [&](sd_bus_message* call) {
		std::lock_guard<std::mutex> guard(lock);
		asked.push_back(sd_bus_message_get_member(call));
		return 1;
	});
	ASSERT_TRUE(silent.Ready());
	auto askedOf = [&] {
		std::lock_guard<std::mutex> guard(lock);
		return asked;
	};

	auto bridge = StartMpris();
	ASSERT_NE(bridge, nullptr);
	BMessage toggle = Verb('PLPS');
	EXPECT_EQ(Ask(kSignature, toggle).what, (uint32)B_REPLY);
	EXPECT_TRUE(WaitUntil([&] { return Text(kMpv, "PlaybackStatus") == "Playing"; }));

	ReplyLooper* handler = new ReplyLooper;
	BMessenger messenger(kSignature);
	BMessage named = Verb('PLPS', "aaa");
	ASSERT_EQ(messenger.SendMessage(&named, handler), B_OK);
	ASSERT_TRUE(WaitUntil([&] {
		std::vector<std::string> members = askedOf();
		return std::find(members.begin(), members.end(), "PlayPause") != members.end();
	}));
	BMessage again = Verb('PLPS');
	EXPECT_EQ(Ask(kSignature, again).what, (uint32)B_REPLY);
	EXPECT_TRUE(WaitUntil([&] { return Text(kMpv, "PlaybackStatus") == "Paused"; }));
	EXPECT_TRUE(handler->Replies().empty());
	std::vector<BMessage> replies = handler->WaitFor(1, std::chrono::seconds(10));
	ASSERT_EQ(replies.size(), 1u);
	EXPECT_EQ(replies[0].what, (uint32)B_ERROR);
	EXPECT_EQ(ErrorText(replies[0]),
		"PlayPause on org.mpris.MediaPlayer2.aaa: org.freedesktop.DBus.Error.NoReply: Method call "
		"timed out");
	// The only call it got meant for it: its state, asked at the start, and the named one.
	std::vector<std::string> members = askedOf();
	EXPECT_EQ(std::count(members.begin(), members.end(), "PlayPause"), 1);
	handler->Lock();
	handler->Quit();
}
