#include "JsonEscape.h"

#include <cstdio>

size_t Utf8SequenceLength(const unsigned char* text, size_t length)
{
	unsigned char lead = text[0];
	size_t needed;
	uint32 minimum;
	uint32 value;
	if (lead < 0x80)
		return 1;
	if (lead >= 0xc2 && lead <= 0xdf) {
		needed = 2;
		minimum = 0x80;
		value = lead & 0x1f;
	} else if (lead >= 0xe0 && lead <= 0xef) {
		needed = 3;
		minimum = 0x800;
		value = lead & 0x0f;
	} else if (lead >= 0xf0 && lead <= 0xf4) {
		needed = 4;
		minimum = 0x10000;
		value = lead & 0x07;
	} else {
		return 0;
	}
	if (length < needed)
		return 0;
	for (size_t i = 1; i < needed; i++) {
		if ((text[i] & 0xc0) != 0x80)
			return 0;
		value = (value << 6) | (text[i] & 0x3f);
	}
	if (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
		return 0;
	return needed;
}

void AppendEscapedByte(std::string& out, unsigned char byte)
{
	char escape[8];
	snprintf(escape, sizeof(escape), "\\u%04x", byte);
	out += escape;
}

void AppendEscapedCodePoint(std::string& out, uint32 codePoint)
{
	if (codePoint <= 0xff) {
		out += (char)codePoint;
	} else if (codePoint < 0x800) {
		out += (char)(0xc0 | (codePoint >> 6));
		out += (char)(0x80 | (codePoint & 0x3f));
	} else if (codePoint < 0x10000) {
		out += (char)(0xe0 | (codePoint >> 12));
		out += (char)(0x80 | ((codePoint >> 6) & 0x3f));
		out += (char)(0x80 | (codePoint & 0x3f));
	} else {
		out += (char)(0xf0 | (codePoint >> 18));
		out += (char)(0x80 | ((codePoint >> 12) & 0x3f));
		out += (char)(0x80 | ((codePoint >> 6) & 0x3f));
		out += (char)(0x80 | (codePoint & 0x3f));
	}
}
