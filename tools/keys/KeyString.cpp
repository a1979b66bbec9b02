#include "KeyString.h"

#include <Errors.h>

#include <strings.h>

namespace {

struct Alias {
	const char* name;
	xkb_keysym_t keysym;
};

// Short names of the modifiers, as shortcuts are written; any case.
const Alias kAliases[] = {
	{"ctrl", XKB_KEY_Control_L},
	{"control", XKB_KEY_Control_L},
	{"alt", XKB_KEY_Alt_L},
	{"shift", XKB_KEY_Shift_L},
	{"super", XKB_KEY_Super_L},
	{"win", XKB_KEY_Super_L},
	{"logo", XKB_KEY_Super_L},
	{"meta", XKB_KEY_Meta_L},
	{"altgr", XKB_KEY_ISO_Level3_Shift},
};

bool IsBlank(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The code point of `text` when it is exactly one UTF-8 character; 0 otherwise.
uint32_t SingleCharacter(const std::string& text)
{
	const unsigned char* bytes = (const unsigned char*)text.data();
	size_t length = text.size();
	uint32_t point;
	size_t need;
	if (length == 0)
		return 0;
	if (bytes[0] < 0x80) {
		point = bytes[0];
		need = 1;
	} else if ((bytes[0] & 0xe0) == 0xc0) {
		point = bytes[0] & 0x1f;
		need = 2;
	} else if ((bytes[0] & 0xf0) == 0xe0) {
		point = bytes[0] & 0x0f;
		need = 3;
	} else if ((bytes[0] & 0xf8) == 0xf0) {
		point = bytes[0] & 0x07;
		need = 4;
	} else {
		return 0;
	}
	if (length != need)
		return 0;
	for (size_t i = 1; i < need; i++) {
		if ((bytes[i] & 0xc0) != 0x80)
			return 0;
		point = (point << 6) | (bytes[i] & 0x3f);
	}
	return point;
}

status_t Fail(std::string* error, const std::string& reason)
{
	*error = reason;
	return B_BAD_VALUE;
}

} // namespace

xkb_keysym_t KeysymForName(const std::string& name)
{
	if (name.empty() || name.find('\0') != std::string::npos)
		return XKB_KEY_NoSymbol;
	for (const Alias& alias : kAliases) {
		if (strcasecmp(alias.name, name.c_str()) == 0)
			return alias.keysym;
	}
	xkb_keysym_t keysym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
	if (keysym == XKB_KEY_NoSymbol)
		keysym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
	if (keysym == XKB_KEY_NoSymbol) {
		// A character written as itself: "/" or "é". Control characters are no keys.
		uint32_t point = SingleCharacter(name);
		if (point >= 0x20 && point != 0x7f)
			keysym = xkb_utf32_to_keysym(point);
	}
	return keysym;
}

std::string KeysymName(xkb_keysym_t keysym)
{
	char name[64];
	if (xkb_keysym_get_name(keysym, name, sizeof(name)) < 0)
		return "?";
	return name;
}

status_t ParseKeyString(const std::string& text, std::vector<KeyChord>* chords, std::string* error)
{
	chords->clear();
	size_t at = 0;
	while (at < text.size()) {
		if (IsBlank(text[at])) {
			at++;
			continue;
		}
		size_t end = at;
		while (end < text.size() && !IsBlank(text[end]))
			end++;
		std::string word = text.substr(at, end - at);
		at = end;
		if (chords->size() == kMaxChords)
			return Fail(error, "more than " + std::to_string(kMaxChords) + " chords");

		KeyChord chord;
		size_t start = 0;
		for (;;) {
			size_t plus = word.find('+', start);
			// A "+" where a key's name starts is the plus key itself: "+", "ctrl++".
			if (plus == start && (plus + 1 == word.size() || word[plus + 1] == '+'))
				plus = start + 1 < word.size() ? start + 1 : std::string::npos;
			std::string name = word.substr(start, plus == std::string::npos ? plus : plus - start);
			if (name.empty())
				return Fail(error, "a key is missing in \"" + word + "\"");
			xkb_keysym_t keysym = KeysymForName(name);
			if (keysym == XKB_KEY_NoSymbol)
				return Fail(error, "no key is named \"" + name + "\"");
			if (chord.size() == kMaxKeysPerChord)
				return Fail(error,
					"more than " + std::to_string(kMaxKeysPerChord) + " keys in \"" + word + "\"");
			chord.push_back(keysym);
			if (plus == std::string::npos)
				break;
			start = plus + 1;
			if (start == word.size())
				return Fail(error, "a key is missing in \"" + word + "\"");
		}
		chords->push_back(chord);
	}
	if (chords->empty())
		return Fail(error, "no keys given");
	return B_OK;
}
