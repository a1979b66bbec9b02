// Reading the fields of a scripting message as configurations add them.
#pragma once

#include <Message.h>

// An integer field of any of the signed widths a configuration may add (Int8, Int16, Int32);
// false when `message` has none by that name.
bool FindAnyInteger(const BMessage& message, const char* name, int32* value);
