// Where key presses go: the X server (XTEST) or the kernel (uinput). One chord at a time, its
// keys pressed in order and released in the reverse order.
#pragma once

#include "KeyString.h"

#include <string>

class KeyOutput {
public:
	virtual ~KeyOutput() = default;
	// B_OK once the whole chord is delivered; an error with the reason in `error`, having
	// pressed nothing, when a key has no place on the keyboard.
	virtual status_t SendChord(const KeyChord& chord, std::string* error) = 0;
	// What it sends through, for the line on standard error.
	virtual std::string Description() const = 0;
};
