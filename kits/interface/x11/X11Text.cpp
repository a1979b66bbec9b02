#include "X11Text.h"

namespace BPrivate {

void AppendUTF8(std::string* out, uint32 code)
{
	if (code < 0x80) {
		out->push_back((char)code);
	} else if (code < 0x800) {
		out->push_back((char)(0xc0 | (code >> 6)));
		out->push_back((char)(0x80 | (code & 0x3f)));
	} else if (code < 0x10000) {
		out->push_back((char)(0xe0 | (code >> 12)));
		out->push_back((char)(0x80 | ((code >> 6) & 0x3f)));
		out->push_back((char)(0x80 | (code & 0x3f)));
	} else if (code < 0x110000) {
		out->push_back((char)(0xf0 | (code >> 18)));
		out->push_back((char)(0x80 | ((code >> 12) & 0x3f)));
		out->push_back((char)(0x80 | ((code >> 6) & 0x3f)));
		out->push_back((char)(0x80 | (code & 0x3f)));
	}
}

bool ToLatin1(const std::string& utf8, std::string* latin1)
{
	latin1->clear();
	for (size_t i = 0; i < utf8.size(); i++) {
		unsigned char lead = (unsigned char)utf8[i];
		if (lead < 0x80) {
			latin1->push_back((char)lead);
			continue;
		}
		if ((lead & 0xe0) != 0xc0 || i + 1 >= utf8.size())
			return false;
		unsigned char next = (unsigned char)utf8[++i];
		uint32 code = ((lead & 0x1fu) << 6) | (next & 0x3fu);
		if ((next & 0xc0) != 0x80 || code < 0x80 || code > 0xff)
			return false;
		latin1->push_back((char)code);
	}
	return true;
}

std::string FromLatin1(const std::string& latin1)
{
	std::string utf8;
	for (unsigned char c : latin1)
		AppendUTF8(&utf8, c);
	return utf8;
}

} // namespace BPrivate
