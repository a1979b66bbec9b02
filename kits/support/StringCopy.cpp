#include "StringCopy.h"

#include <cstring>
#include <new>

char* copy_string(const char* text)
{
	if (text == nullptr)
		return nullptr;
	size_t length = strlen(text);
	char* copy = new (std::nothrow) char[length + 1];
	if (copy != nullptr)
		memcpy(copy, text, length + 1);
	return copy;
}
