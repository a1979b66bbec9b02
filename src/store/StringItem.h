// The string item of the record encoding: a 4-byte length L, then L bytes (the text and its
// terminating zero); L = 0 stands for no string at all.
#pragma once

#include <SupportDefs.h>

class BDataIO;

enum {
	// Longest stored item the reader takes, terminator included: the reader's buffer is 1024
	// bytes, so a text of at most 1022 characters survives a round trip.
	kMaxStringItemLength = 1023,
};

// Writes the item for `text` (null allowed). Any length is written, as long as it fits the 4-byte
// count.
bool SaveString(BDataIO* stream, const char* text);

// Reads one item into `*text`: a new[] copy owned by the caller, or null. The caller has released
// the field's old value. A length above kMaxStringItemLength, or negative, is not read at all: the
// item fails and the file stays just behind its length. A text without a zero byte among its L
// bytes is taken from those bytes only.
bool LoadString(BDataIO* stream, char** text);
