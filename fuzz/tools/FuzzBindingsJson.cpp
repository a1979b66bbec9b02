// Any bytes as the JSON document tovaris-settings builds a bindings file from, through the tools'
// JSON reader and the shape check above it. What is accepted is printed again and must read back
// to the same print: the reader takes whatever the writer gives.
#include <BindingsJson.h>
#include <JsonReader.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition, const char* what)
{
	if (!condition) {
		fprintf(stderr, "fuzz_bindings_json: %s\n", what);
		abort();
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string text(reinterpret_cast<const char*>(data), size);

	JsonValue root;
	std::string error;
	if (!ReadJson(text, &root, &error))
		Check(!error.empty(), "a refused document without a message");

	KvList<ConnectionNode> bindings;
	error.clear();
	if (!BindingsFromJson(text, &bindings, &error)) {
		Check(!error.empty(), "refused bindings without a message");
		return 0;
	}
	std::string printed = BindingsToJson(bindings, true, nullptr);
	KvList<ConnectionNode> again;
	Check(BindingsFromJson(printed, &again, &error), "its own print refused");
	Check(BindingsToJson(again, true, nullptr) == printed, "its own print read back otherwise");
	return 0;
}
