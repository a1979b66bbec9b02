#include "ReceiverCommand.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace {

bool ParseByte(const std::string& token, uint8* value)
{
	std::string digits = token;
	if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
		digits = digits.substr(2);
	if (digits.empty() || digits.size() > 2)
		return false;
	unsigned result = 0;
	for (char c : digits) {
		result <<= 4;
		if (c >= '0' && c <= '9')
			result |= c - '0';
		else if (c >= 'a' && c <= 'f')
			result |= c - 'a' + 10;
		else if (c >= 'A' && c <= 'F')
			result |= c - 'A' + 10;
		else
			return false;
	}
	*value = (uint8)result;
	return true;
}

bool ParseNumber(const std::string& token, int32 maximum, int32* value)
{
	if (token.empty() || token.size() > 10)
		return false;
	for (char c : token) {
		if (c < '0' || c > '9')
			return false;
	}
	long result = strtol(token.c_str(), nullptr, 10);
	if (result > maximum)
		return false;
	*value = (int32)result;
	return true;
}

bool ParseBytes(const std::vector<std::string>& tokens, size_t first, size_t last,
	std::vector<uint8>* bytes)
{
	for (size_t i = first; i < last; i++) {
		uint8 value;
		if (!ParseByte(tokens[i], &value))
			return false;
		bytes->push_back(value);
	}
	return true;
}

} // namespace

bool ParseReceiverCommand(const std::string& line, ReceiverCommand* command, std::string* error)
{
	*command = ReceiverCommand();
	std::vector<std::string> tokens;
	std::istringstream stream(line);
	for (std::string token; stream >> token;)
		tokens.push_back(token);
	if (tokens.empty() || tokens[0][0] == '#')
		return true;

	const std::string& name = tokens[0];
	size_t arguments = tokens.size() - 1;
	ReceiverCommand result;
	auto fail = [&](const char* reason) {
		*error = reason;
		return false;
	};

	if (name == "key") {
		result.kind = ReceiverCommand::Kind::kKey;
		if (arguments != 6 || !ParseBytes(tokens, 1, 7, &result.bytes))
			return fail("key takes six hexadecimal bytes, e.g. key 01 02 03 04 05 06");
	} else if (name == "hold") {
		result.kind = ReceiverCommand::Kind::kHold;
		if (arguments != 8 || !ParseBytes(tokens, 1, 7, &result.bytes)
			|| !ParseNumber(tokens[7], kMaxRepeatCount, &result.count)
			|| !ParseNumber(tokens[8], kMaxMilliseconds, &result.milliseconds) || result.count < 1)
			return fail("hold takes six hexadecimal bytes, a count and milliseconds, e.g. "
						"hold 01 02 03 04 05 06 20 100");
	} else if (name == "raw") {
		result.kind = ReceiverCommand::Kind::kRaw;
		if (arguments < 1 || arguments > kMaxRawBytes
			|| !ParseBytes(tokens, 1, tokens.size(), &result.bytes))
			return fail("raw takes one or more hexadecimal bytes, e.g. raw 4f 4b");
	} else if (name == "answer") {
		result.kind = ReceiverCommand::Kind::kAnswer;
		if (arguments != 1)
			return fail("answer takes the text to answer with, e.g. answer OKK");
		result.text = tokens[1];
	} else if (name == "silent") {
		result.kind = ReceiverCommand::Kind::kSilent;
		if (arguments != 0)
			return fail("silent takes nothing");
	} else if (name == "delay" || name == "pause") {
		result.kind = name == "delay" ? ReceiverCommand::Kind::kDelay
									  : ReceiverCommand::Kind::kPause;
		if (arguments != 1 || !ParseNumber(tokens[1], kMaxMilliseconds, &result.milliseconds))
			return fail(name == "delay" ? "delay takes milliseconds, e.g. delay 400"
										: "pause takes milliseconds, e.g. pause 300");
	} else if (name == "probes" || name == "pending" || name == "hangup" || name == "quit"
		|| name == "help") {
		if (arguments != 0)
			return fail("this command takes nothing");
		if (name == "probes")
			result.kind = ReceiverCommand::Kind::kProbes;
		else if (name == "pending")
			result.kind = ReceiverCommand::Kind::kPending;
		else if (name == "hangup")
			result.kind = ReceiverCommand::Kind::kHangUp;
		else if (name == "quit")
			result.kind = ReceiverCommand::Kind::kQuit;
		else
			result.kind = ReceiverCommand::Kind::kHelp;
	} else {
		return fail("unknown command (try help)");
	}
	*command = result;
	return true;
}

const char* ReceiverCommandHelp()
{
	return "Usage: tovaris-virtual-receiver [--timestamps] [--burst] [--replay FILE]\n"
		   "\n"
		   "A virtual IRman infrared receiver on a pseudo-terminal. The first line of output is\n"
		   "the device to open (for example: TOVARIS_SERIAL_PORTS=/dev/pts/3 tovaris-monitor).\n"
		   "It answers the probe 'I' 'R' with \"OK\" and takes commands on standard input, one\n"
		   "per line. Each command is acknowledged with one line: \"ok\" (\"ok N\" where it\n"
		   "reports a number) or \"error: ...\". Blank lines and lines starting with # are\n"
		   "skipped. End of input quits.\n"
		   "\n"
		   "  key B1 B2 B3 B4 B5 B6   send one key code (six hexadecimal bytes)\n"
		   "  hold B1 ... B6 N MS     send the code N times, one every MS milliseconds (a held\n"
		   "                          key); acknowledged after the last one\n"
		   "  raw B1 [B2 ...]         send bytes as they stand\n"
		   "  answer TEXT             answer later probes with TEXT instead of OK (e.g. OKK, O, KO)\n"
		   "  silent                  do not answer later probes\n"
		   "  delay MS                answer later probes MS milliseconds after they come\n"
		   "  pause MS                wait MS milliseconds before taking the next command\n"
		   "  probes                  \"ok N\": the number of probes received so far\n"
		   "  pending                 \"ok N\": bytes sent that the device has not read yet\n"
		   "  hangup                  close the device, as if the receiver were unplugged\n"
		   "  quit                    end\n"
		   "  help                    this text\n"
		   "\n"
		   "Bytes go out as on the IRman's line, one every 1.04 ms (10 bits at 9600 bit/s), so a\n"
		   "code takes 6.25 ms; key, hold and raw are acknowledged once their last byte is out.\n"
		   "With --burst, each code (or raw line) is written at once instead.\n"
		   "With --timestamps, the acknowledgement of key, hold and raw is \"ok T\", T being the\n"
		   "monotonic clock in microseconds when the last byte was written.\n"
		   "With --replay FILE, it takes no commands: it sends the codes of a recording made by\n"
		   "tovaris-monitor --record, the first once the program has found it (after the probe),\n"
		   "each at its recorded time after the first, and ends after the last.\n";
}
