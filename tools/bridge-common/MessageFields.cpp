#include "MessageFields.h"

bool FindAnyInteger(const BMessage& message, const char* name, int32* value)
{
	int8 small;
	int16 medium;
	if (message.FindInt32(name, value) == B_OK)
		return true;
	if (message.FindInt16(name, &medium) == B_OK) {
		*value = medium;
		return true;
	}
	if (message.FindInt8(name, &small) == B_OK) {
		*value = small;
		return true;
	}
	return false;
}
