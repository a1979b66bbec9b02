// Any bytes as a configuration file, read with the program's reader; what loads is also written
// as JSON, as tovaris-config does.
#include <ConfigReader.h>
#include <FunctionJson.h>
#include <JsonWriter.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

int sFile = -1;
std::string sPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	// The file lives in memory; the reader opens it by path like any other.
	sFile = memfd_create("fuzz_config", MFD_CLOEXEC);
	if (sFile < 0) {
		perror("memfd_create");
		abort();
	}
	sPath = "/proc/self/fd/" + std::to_string(sFile);
	// The reader prints a line per error; only the stdio stream is silenced, so the sanitizers'
	// reports (written straight to descriptor 2) and libFuzzer's own output still show.
	if (getenv("FUZZ_CONFIG_VERBOSE") == nullptr) {
		FILE* quiet = fopen("/dev/null", "w");
		if (quiet != nullptr)
			stderr = quiet;
	}
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (ftruncate(sFile, 0) != 0 || pwrite(sFile, data, size, 0) != (ssize_t)size)
		abort();

	ConfigurationNode* configuration = GetConfiguration(sPath.c_str());
	if (configuration == nullptr)
		return 0;

	JsonWriter writer;
	writer.BeginArray();
	for (const TabNode* tab = configuration->members.tabs.First(); tab != nullptr;
		 tab = tab->Next()) {
		writer.String(tab->members.title);
		for (const FunctionNode* function = tab->members.functions.First(); function != nullptr;
			 function = function->Next()) {
			FunctionNode copy(*function);
			WriteFunctionJson(writer, copy);
		}
	}
	writer.EndArray();
	delete configuration;
	return 0;
}
