// What X's key and button events mean on the platform: its modifier and button bits, and the
// bytes a key gives.
#pragma once

#include <SupportDefs.h>

#include <X11/X.h>

#include <string>

namespace BPrivate {

// The platform's modifiers and mouse buttons for an event's state; the bit of one button.
uint32 ModifiersOf(unsigned int state);
uint32 ButtonsOf(unsigned int state);
uint32 ButtonBit(unsigned int button);
// The platform's bytes for a key: its control codes for the editing and moving keys, else the
// character as UTF-8. Empty for keys that give neither (modifier keys, most function keys).
// `latin1` is what XLookupString gave for it.
std::string BytesForKey(KeySym keysym, const char* latin1, int latin1Length);

} // namespace BPrivate
