// The text of a 'KEYS' message: chords separated by blanks, the keys of a chord joined by "+",
// each key an xkb keysym name ("Right", "XF86AudioMute", "a"), a single character ("/", "é"),
// or a modifier's short name (ctrl, alt, shift, super). "ctrl+alt+Right Return" is two chords.
#pragma once

#include <SupportDefs.h>

#include <xkbcommon/xkbcommon.h>

#include <string>
#include <vector>

// Bounds on what one message may ask, so that a runaway text cannot hold the keyboard.
constexpr size_t kMaxKeysPerChord = 8;
constexpr size_t kMaxChords = 128;

// The keys of one chord, pressed in order and released in the reverse order.
using KeyChord = std::vector<xkb_keysym_t>;

// B_BAD_VALUE with the reason in `error` for an empty text, an unknown name, an empty key ("a++"
// aside, which is a and the plus key) or too many keys.
status_t ParseKeyString(const std::string& text, std::vector<KeyChord>* chords, std::string* error);

// The keysym of one key's name; XKB_KEY_NoSymbol for none.
xkb_keysym_t KeysymForName(const std::string& name);

// The name of `keysym`, for messages.
std::string KeysymName(xkb_keysym_t keysym);
