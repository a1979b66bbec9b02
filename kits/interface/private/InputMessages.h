// The messages input becomes, built in one place for the display backend and the kit's tests, so
// that what the tests post is what the display delivers.
#pragma once

#include <Message.h>
#include <Point.h>

#include <string>

namespace BPrivate {

// B_MOUSE_DOWN, B_MOUSE_UP or B_MOUSE_MOVED: "when", "where", "modifiers", "buttons"; a press
// also "clicks"; a move that left the window "be:window_exited".
BMessage MouseMessage(uint32 what, BPoint where, uint32 buttons, uint32 modifiers, int32 clicks = 1,
	bool exited = false);
// B_MOUSE_WHEEL_CHANGED: "when", "where" and the deltas, in notches.
BMessage WheelMessage(BPoint where, float deltaX, float deltaY);
// B_KEY_DOWN or B_KEY_UP: "when", "modifiers", "key", "raw_char" (the character without Shift
// and Control, 0 for none or several bytes), every byte as "byte" and the whole as "bytes".
BMessage KeyMessage(uint32 what, const std::string& bytes, uint32 modifiers, int32 key,
	const std::string& rawBytes);

} // namespace BPrivate
