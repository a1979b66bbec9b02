// A reader of the tools' JSON: the whole document parsed into values that keep what a check of
// its shape needs, strings decoded under the tools' escaping rule (JsonEscape.h).
#pragma once

#include <SupportDefs.h>

#include <string>
#include <vector>

// A parsed JSON value that keeps what the shape check needs: the order and repetition of keys,
// and strings with the single bytes that dump escapes.
struct JsonValue {
	enum Kind { kNull, kBool, kInteger, kFloat, kString, kArray, kObject };

	Kind kind = kNull;
	bool boolean = false;
	// Integers within int64 or uint64; `negative` tells which of the two holds.
	bool negative = false;
	int64 integer = 0;
	uint64 unsignedInteger = 0;
	std::string text;
	bool hasZeroByte = false;
	// Of an array; of an object, each member with its `key`.
	std::vector<JsonValue> items;
	std::string key;
};

// The value of a hexadecimal digit, or -1 for any other character.
int HexDigit(char c);

// Parses `text` (RFC 8259, a byte order mark allowed before it) into `root`. On failure gives false
// and a message in `error` naming the place: lines count from 1 and, as columns, the bytes read on
// the line including the one that was wrong (the end of the text counts as one).
bool ReadJson(const std::string& text, JsonValue* root, std::string* error);
