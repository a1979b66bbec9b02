// Lines typed to the virtual receiver: any text is parsed or refused, never misread.
#include <ReceiverCommand.h>

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string line(reinterpret_cast<const char*>(data), size);
	ReceiverCommand command;
	std::string error;
	bool parsed = ParseReceiverCommand(line, &command, &error);
	if (!parsed && (error.empty() || command.kind != ReceiverCommand::Kind::kNone))
		abort();
	if (parsed) {
		using Kind = ReceiverCommand::Kind;
		if ((command.kind == Kind::kKey || command.kind == Kind::kHold)
			&& command.bytes.size() != 6)
			abort();
		if (command.bytes.size() > kMaxRawBytes || command.milliseconds > kMaxMilliseconds
			|| command.count > kMaxRepeatCount)
			abort();
	}
	return 0;
}
