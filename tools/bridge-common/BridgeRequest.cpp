/*
 * Flattens a scripting message's specifier stack into a plain list that can be searched by
 * property, and renders message codes as text for error replies.
 */
#include "BridgeRequest.h"

#include <cstdio>

status_t ReadSpecifiers(const BMessage& message, std::vector<BridgeSpecifier>* specifiers,
	std::string* error)
{
	specifiers->clear();
	int32 current = -1;
	// Without a current specifier the message is an ordinary request: the list stays empty and the
	// result is B_OK.
	if (message.GetCurrentSpecifier(&current) != B_OK)
		return B_OK;
	for (int32 i = current; i >= 0; i--) {
		BMessage specifier;
		BridgeSpecifier step;
		const char* property = nullptr;
		if (message.FindMessage("specifiers", i, &specifier) != B_OK
			|| specifier.FindString("property", &property) != B_OK) {
			*error = "a specifier without a property";
			// The steps read before the bad one stay in the list.
			return B_BAD_SCRIPT_SYNTAX;
		}
		step.what = (int32)specifier.what;
		step.property = property;
		const char* name = nullptr;
		if (specifier.FindString("name", &name) == B_OK)
			step.name = name;
		specifier.FindInt32("index", &step.index);
		specifiers->push_back(step);
	}
	return B_OK;
}

const BridgeSpecifier* FindSpecifier(const std::vector<BridgeSpecifier>& specifiers,
	const char* property)
{
	for (const BridgeSpecifier& step : specifiers) {
		if (step.property == property)
			return &step;
	}
	return nullptr;
}

std::string CodeText(uint32 what)
{
	char text[16];
	bool printable = true;
	// 'PLAY' passes, as its four bytes all lie in 0x20 to 0x7e; code 1 has zero high bytes and
	// comes out as "1".
	for (int shift = 24; shift >= 0; shift -= 8)
		printable = printable && (what >> shift & 0xff) >= 0x20 && (what >> shift & 0xff) < 0x7f;
	if (printable) {
		snprintf(text, sizeof(text), "'%c%c%c%c'", (char)(what >> 24), (char)(what >> 16),
			(char)(what >> 8), (char)what);
	} else
		snprintf(text, sizeof(text), "%u", what);
	return text;
}
