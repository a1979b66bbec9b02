// Reading a bridge's request from the message alone, so that every bridge reads its specifiers
// and names its codes the same way, and the readers can be tested and fuzzed without a bridge.
#pragma once

#include <Message.h>

#include <string>
#include <vector>

// One step of the path to the property a message names, as the sender added it.
struct BridgeSpecifier {
	int32 what = 0;
	std::string property;
	std::string name;
	int32 index = -1;
};

// The specifiers of `message`, the one resolved first (added last) first, from the current one
// down. B_BAD_SCRIPT_SYNTAX, with the reason in `error`, for one without a property.
status_t ReadSpecifiers(const BMessage& message, std::vector<BridgeSpecifier>* specifiers,
	std::string* error);

// The specifier for `property` in `specifiers`, or null.
const BridgeSpecifier* FindSpecifier(const std::vector<BridgeSpecifier>& specifiers,
	const char* property);

// A message code as the configurations write it ('PLAY'), or as a number when it is not text.
std::string CodeText(uint32 what);
