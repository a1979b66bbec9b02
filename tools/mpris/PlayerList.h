// The media players on the bus, as their names and playback states come and go, and the choice
// of the one a message is for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class PlayerList {
public:
	// The prefix of every MPRIS player's bus name.
	static constexpr const char* kPrefix = "org.mpris.MediaPlayer2.";

	// `name` is the player's well-known name, `owner` the unique name that holds it (and that
	// its signals come from). A name that changes owner starts over as stopped.
	void Add(const std::string& name, const std::string& owner);
	void Remove(const std::string& name);
	// A PlaybackStatus ("Playing", "Paused", "Stopped") announced by `owner`.
	void StatusChanged(const std::string& owner, const std::string& status);

	// The bus name a message is for. With `wanted` (such as "vlc"): the player of that name, or
	// else its first instance ("vlc.instance42"). Without: the player that is playing (the one
	// that started last when several are), else the one that played last, else the first one
	// by name; players that have told their state come before those that never have, so that
	// one that does not answer takes no call meant for another. False when there is none.
	bool Choose(const std::string& wanted, std::string* name) const;

	// Whether the players' PlaybackStatus signals are to be watched: while there is more than
	// one to choose from. A player alone needs none to be chosen, so its changes go unseen;
	// one that was sent a call meanwhile counts, once a second comes, as having played before
	// anything seen from then on.
	bool Watched() const { return fWatched; }
	// A call went to the player `name`.
	void Served(const std::string& name);

	size_t CountPlayers() const { return fPlayers.size(); }
	// The unique names of the players, in name order.
	std::vector<std::string> Owners() const;
	// True when some player has told its state.
	bool AnyAnswered() const;

private:
	struct Player {
		std::string name;
		std::string owner;
		bool playing = false;
		// It has told its state, asked or by a signal.
		bool answered = false;
		// When it last started or stopped playing, on the list's own count; 0 for never.
		uint64_t lastChange = 0;
		// It was sent a call while it was not watched.
		bool servedUnseen = false;
	};

	void _Erase(const std::string& name);

	std::vector<Player> fPlayers; // in name order
	uint64_t fClock = 0;
	bool fWatched = false;
};
