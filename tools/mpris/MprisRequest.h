// What a scripting message asks of a media player, read from the message and its specifiers
// alone, so that the suite's rules are tested and fuzzed without a bus.
#pragma once

#include <BridgeRequest.h>
#include <Message.h>

#include <string>
#include <vector>

struct MprisRequest {
	enum class Action { Call, Seek, StepVolume, SetShuffle, SetLoop };

	Action action = Action::Call;
	// The player's method for Action::Call ("PlayPause").
	const char* method = nullptr;
	// The player named by {"Player", name}; empty for the one playing, else the one that played
	// last.
	std::string player;
	// Seconds of a seek, or percent of a volume step.
	int32 amount = 0;
	bool flag = false;
	// "None", "Track" or "Playlist".
	std::string loop;
};

// Reads a message of the suite: 'PLAY', 'PAUS', 'PLPS', 'STOP', 'NEXT', 'PREV', 'SEEK' with an
// integer "seconds", 'BSET' (or B_SET_PROPERTY) of {"Volume"} with an integer "data" step,
// {"Shuffle"} with a Bool, {"Loop"} with a String (or a Bool); {"Player", name} with any.
// B_BAD_SCRIPT_SYNTAX with the reason in `error` for anything else.
status_t ReadMprisRequest(const BMessage& message, const std::vector<BridgeSpecifier>& specifiers,
	MprisRequest* request, std::string* error);
