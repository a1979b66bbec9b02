// The commands of the virtual receiver, one per line of its standard input.
#pragma once

#include <SupportDefs.h>

#include <string>
#include <vector>

struct ReceiverCommand {
	enum class Kind {
		kNone, // a blank line or a comment
		kKey, // send one 6-byte code
		kHold, // send a code `count` times, one every `milliseconds`
		kRaw, // send bytes as they stand
		kAnswer, // answer later probes with `text`
		kSilent, // answer later probes with nothing
		kDelay, // answer later probes `milliseconds` after they come
		kPause, // take the next command after `milliseconds`
		kProbes, // how many probes have come
		kPending, // how many bytes sent have not been read on the device yet
		kHangUp, // close the device
		kQuit,
		kHelp,
	};

	Kind kind = Kind::kNone;
	std::vector<uint8> bytes;
	std::string text;
	int32 count = 0;
	int32 milliseconds = 0;
};

// Bounds that keep a typing slip from tying the receiver up for hours.
enum {
	kMaxRepeatCount = 100000,
	kMaxMilliseconds = 600000,
	kMaxRawBytes = 4096,
};

// Parses one line (without its newline). False, with a short reason in `error`, for a line that is
// not a command; `command` is then left as kNone.
bool ParseReceiverCommand(const std::string& line, ReceiverCommand* command, std::string* error);

// The help text, also printed by --help.
const char* ReceiverCommandHelp();
