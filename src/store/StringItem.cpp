#include "StringItem.h"

#include "LittleEndian.h"

#include <KvStrings.h>

#include <cstring>

bool SaveString(BDataIO* stream, const char* text)
{
	if (text == nullptr)
		return WriteInt32LE(stream, 0);

	size_t length = strlen(text) + 1;
	if (length > (size_t)INT32_MAX)
		return false;
	bool written = WriteInt32LE(stream, (int32)length);
	return WriteBytes(stream, text, length) && written;
}

bool LoadString(BDataIO* stream, char** text)
{
	*text = nullptr;

	int32 length;
	if (!ReadInt32LE(stream, &length))
		return false;
	if (length == 0)
		return true;
	// Reading past such an item cannot go on correctly anyway, so it ends the load as a failure
	// instead of trusting a length that may be anything.
	if (length < 0 || length > kMaxStringItemLength)
		return false;

	char buffer[kMaxStringItemLength + 1];
	if (!ReadBytes(stream, buffer, (size_t)length))
		return false;
	buffer[length] = '\0';

	*text = KvStrDup(buffer);
	return *text != nullptr;
}
