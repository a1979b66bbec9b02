// What a 'CALL' message asks of the bus, read from the message alone (the call's names, its
// arguments with their sizes checked against their types, the signature), so that the reading
// is tested and fuzzed without a bus.
#pragma once

#include <Message.h>

#include <string>
#include <vector>

// The D-Bus basic types a signature may name, besides 'v'.
extern const char* const kBasicTypes;

// One argument as the message carries it, before it takes its D-Bus type.
struct CallArgument {
	enum class Kind { Bool, Signed, Unsigned, Double, String };
	Kind kind = Kind::Signed;
	int64 signedValue = 0;
	uint64 unsignedValue = 0;
	double doubleValue = 0;
	std::string text;
	// The D-Bus type it has without a "signature".
	char natural = 0;
	// "argument N (\"name\")", for the errors.
	std::string label;
};

struct CallRequest {
	std::string bus = "session";
	std::string service;
	std::string path;
	std::string interface;
	bool hasInterface = false;
	std::string method;
	// Empty: each argument goes as its natural type.
	std::string signature;
	// The desktop may ask the user's consent (polkit's agent) only when the message asks for it
	// with a Bool "authorize" true.
	bool interactive = false;
	std::vector<CallArgument> arguments;
};

// Reads `message` ('CALL' with Strings "bus", "service", "path", "interface", "method", maybe a
// "signature" and a Bool "authorize", the other fields the arguments in their order).
// B_BAD_VALUE with the reason in `error` for a message that makes no call: a name missing, an
// unknown bus, an item whose size does not match its type, a type D-Bus does not carry, a
// signature that does not fit the arguments.
status_t ReadCallRequest(const BMessage& message, CallRequest* request, std::string* error);
