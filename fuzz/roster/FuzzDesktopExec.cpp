// Any bytes as the Exec line of a desktop entry: splitting must end, stay in bounds, and never
// give an empty command.
#include <DesktopEntryPrivate.h>

#include <cstdlib>
#include <string>

using namespace BPrivate;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::vector<std::string> arguments;
	status_t status = split_exec(std::string((const char*)data, size), &arguments);
	if (status == B_OK && arguments.empty())
		abort();
	if (status != B_OK && status != B_BAD_VALUE)
		abort();
	return 0;
}
