#include "KvStrings.h"

#include <StringCopy.h>

char* KvStrDup(const char* text)
{
	return copy_string(text);
}
