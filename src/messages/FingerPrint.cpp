/*
 * Keeps the field's name, type and item length in one place for writing, counting and finding keys
 * in a message.
 */
#include "FingerPrint.h"

#include <TypeConstants.h>

namespace {

const char* const kField = "FingerPrint";

} // namespace

status_t AddFingerPrint(BMessage* message, const uint8* code)
{
	return message->AddData(kField, B_STRING_TYPE, code, kFingerPrintLength, true, 1);
}

int32 CountFingerPrints(const BMessage* message)
{
	type_code type = 0;
	int32 count = 0;
	if (message->GetInfo(kField, &type, &count) != B_OK || type != B_STRING_TYPE)
		return 0;
	return count;
}

const uint8* FindFingerPrint(const BMessage* message, int32 index)
{
	const void* data = nullptr;
	ssize_t size = 0;
	// The length is checked because callers compare and copy six bytes without asking for the
	// size.
	if (message->FindData(kField, B_STRING_TYPE, index, &data, &size) != B_OK
		|| size != (ssize_t)kFingerPrintLength)
		return nullptr;
	return static_cast<const uint8*>(data);
}
