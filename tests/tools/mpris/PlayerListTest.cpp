// The choice of the player a message is for, from the names and states seen on the bus.
#include <PlayerList.h>

#include <gtest/gtest.h>

namespace {

const std::string kVlc = "org.mpris.MediaPlayer2.vlc";
const std::string kVlcInstance = "org.mpris.MediaPlayer2.vlc.instance42";
const std::string kMpv = "org.mpris.MediaPlayer2.mpv";
const std::string kAudacious = "org.mpris.MediaPlayer2.audacious";

// Turns the result of Choose into one text to compare; "(none)" stands for a false return and
// cannot be mistaken for a bus name.
std::string Chosen(const PlayerList& players, const std::string& wanted = "")
{
	std::string name;
	return players.Choose(wanted, &name) ? name : "(none)";
}

} // namespace

TEST(PlayerList, NoPlayer_ChoosesNone)
{
	PlayerList players;
	EXPECT_EQ(Chosen(players), "(none)");
	EXPECT_EQ(Chosen(players, "vlc"), "(none)");
}

// The exact name wins even when it is added after an instance of the same player.
TEST(PlayerList, ANamedPlayer_IsTheExactNameElseItsFirstInstance)
{
	PlayerList players;
	// The second argument is the unique name of the owning connection. Status changes are reported
	// under it, because D-Bus signals carry the sender's unique name.
	players.Add(kVlcInstance, ":1.1");
	players.Add(kMpv, ":1.2");
	EXPECT_EQ(Chosen(players, "vlc"), kVlcInstance);
	players.Add(kVlc, ":1.3");
	EXPECT_EQ(Chosen(players, "vlc"), kVlc);
	EXPECT_EQ(Chosen(players, "mpv"), kMpv);
	// A prefix of a name is not the name.
	EXPECT_EQ(Chosen(players, "mp"), "(none)");
	EXPECT_EQ(Chosen(players, "rhythmbox"), "(none)");
}

// The states build on each other, so the order of the calls matters.
TEST(PlayerList, WithoutAName_ThePlayingOneElseTheLastThatPlayedElseTheFirst)
{
	PlayerList players;
	players.Add(kVlc, ":1.1");
	players.Add(kMpv, ":1.2");
	players.Add(kAudacious, ":1.3");
	// Audacious was added last, so the choice follows the names and not the order of adding.
	EXPECT_EQ(Chosen(players), kAudacious) << "first by name";

	players.StatusChanged(":1.1", "Playing");
	EXPECT_EQ(Chosen(players), kVlc);
	players.StatusChanged(":1.2", "Playing");
	EXPECT_EQ(Chosen(players), kMpv) << "the one that started last";
	players.StatusChanged(":1.2", "Paused");
	EXPECT_EQ(Chosen(players), kVlc) << "playing beats played";
	// Nothing plays now. The mpv player started later, but vlc was the last to stop playing, and
	// that decides.
	players.StatusChanged(":1.1", "Stopped");
	EXPECT_EQ(Chosen(players), kVlc) << "stopped last";
	players.StatusChanged(":1.2", "Playing");
	players.StatusChanged(":1.2", "Paused");
	EXPECT_EQ(Chosen(players), kMpv);
}

// A player's history belongs to its owner on the bus, not to its name.
TEST(PlayerList, APlayerThatLeavesOrChangesOwner_StartsOver)
{
	PlayerList players;
	players.Add(kVlc, ":1.1");
	players.Add(kMpv, ":1.2");
	players.StatusChanged(":1.2", "Playing");
	EXPECT_EQ(Chosen(players), kMpv);
	players.Remove(kMpv);
	EXPECT_EQ(Chosen(players), kVlc);
	EXPECT_EQ(players.CountPlayers(), 1u);

	// Gives vlc a history of its own. Without it, the choice after the change of owner would fall
	// to mpv, the first by name, and would not show that its history was dropped.
	players.StatusChanged(":1.1", "Playing");
	players.StatusChanged(":1.1", "Paused");
	players.Add(kMpv, ":1.2");
	players.StatusChanged(":1.2", "Playing");
	EXPECT_EQ(Chosen(players), kMpv);
	// Adding a known name with another owner replaces the old one; no Remove is needed first.
	players.Add(kMpv, ":1.9");
	EXPECT_EQ(Chosen(players), kVlc) << "a new owner has not played";
	// Signals from the old owner no longer count.
	players.StatusChanged(":1.2", "Playing");
	// Had the signal from :1.2 still counted, mpv would be playing and would be chosen.
	EXPECT_EQ(Chosen(players), kVlc);
}
