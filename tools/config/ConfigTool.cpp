// tovaris-config: checks configuration files with the program's own reader, and dumps what it
// reads as JSON.
//   tovaris-config check FILE...       one line per file; exit 0 only if every file loaded
//   tovaris-config dump --json FILE    the loaded configuration on standard output; exit 1 and
//                                      nothing on standard output when the load fails
//   tovaris-config run FILE TAB FUNCTION [--auto-launch]
//                                      carries out one function as a key press would; exit 1
//                                      when the file, the tab or the function is not found
#include <ConfigReader.h>
#include <ConfigScanner.h>
#include <File.h>
#include <FunctionExecution.h>
#include <FunctionJson.h>
#include <JsonWriter.h>
#include <RegularFile.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace {

enum {
	kExitOkay = 0,
	kExitFailed = 1,
	kExitUsage = 2,
};

void PrintUsage(FILE* stream)
{
	fprintf(stream,
		"Usage: tovaris-config check FILE...\n"
		"       tovaris-config dump --json FILE\n"
		"       tovaris-config run FILE TAB FUNCTION [--auto-launch]\n"
		"\n"
		"check  reads each configuration file as the program does, prints its errors\n"
		"       and a summary per file; the exit status is 0 only if every file loaded.\n"
		"dump   prints the configuration that the program reads from FILE as JSON.\n"
		"run    carries out the function titled FUNCTION on the tab titled TAB, as the\n"
		"       program does for a key; --auto-launch starts a message's target first\n"
		"       when it is not running.\n");
}

// Why a load failed that the reader had nothing to say about: it is silent about files that
// cannot be opened and files without a single line.
const char* SilentFailureReason(const char* path)
{
	if (path[0] == '\0')
		return "empty path";
	struct stat info;
	if (stat(path, &info) != 0 && lstat(path, &info) != 0)
		return "no such file";
	if (S_ISDIR(info.st_mode))
		return "is a folder";
	BFile file(path, B_READ_ONLY);
	if (file.InitCheck() != B_OK)
		return strerror_status(file.InitCheck());
	if (status_t status = check_regular_file(file); status != B_OK)
		return strerror_reading(status);
	return "no line could be read";
}

struct ConfigurationDeleter {
	void operator()(ConfigurationNode* node) const { delete node; }
};
typedef std::unique_ptr<ConfigurationNode, ConfigurationDeleter> ConfigurationPointer;

// The reason to print for a failed load, or null when the reader has printed its errors.
const char* FailureReason(const char* path)
{
	return errorFlag ? nullptr : SilentFailureReason(path);
}

ConfigurationPointer Load(const char* path, const char** silentReason)
{
	ConfigurationPointer configuration(GetConfiguration(path));
	*silentReason = configuration == nullptr ? FailureReason(path) : nullptr;
	return configuration;
}

// Counts the tabs and their functions as they come and lets each tab go, so that a check holds
// the records of one tab at a time whatever the size of the file.
class TabCounter : public TabReceiver {
public:
	void TakeTab(TabNode* tab) override
	{
		tabs++;
		functions += tab->members.functions.HowMany();
		delete tab;
	}

	int32 tabs = 0;
	int32 functions = 0;
};

const char* Plural(int32 count, const char* one, const char* many)
{
	return count == 1 ? one : many;
}

int Check(int count, char** paths)
{
	int status = kExitOkay;
	for (int i = 0; i < count; i++) {
		ConfigurationNode configuration;
		TabCounter counter;
		if (!GetConfiguration(&configuration, paths[i], &counter)) {
			const char* reason = FailureReason(paths[i]);
			if (reason != nullptr)
				printf("%s: failed (%s)\n", paths[i], reason);
			else
				printf("%s: failed\n", paths[i]);
			status = kExitFailed;
			continue;
		}
		printf("%s: %ld %s, %ld %s\n", paths[i], (long)counter.tabs,
			Plural(counter.tabs, "tab", "tabs"), (long)counter.functions,
			Plural(counter.functions, "function", "functions"));
	}
	fflush(stdout);
	return status;
}

std::string ConfigurationJson(const ConfigurationNode& configuration)
{
	JsonWriter writer;
	writer.BeginObject();
	writer.Key("signature");
	writer.String(configuration.members.signature);
	writer.Key("defaultAutoStart");
	writer.Bool(configuration.members.defaultAutoStart);
	writer.Key("specifiers");
	writer.BeginArray();
	for (const SpecifierNode* specifier = configuration.members.specifiers.First();
		 specifier != nullptr; specifier = specifier->Next())
		WriteSpecifierJson(writer, *specifier);
	writer.EndArray();
	writer.Key("tabs");
	writer.BeginArray();
	for (const TabNode* tab = configuration.members.tabs.First(); tab != nullptr;
		 tab = tab->Next()) {
		writer.BeginObject();
		writer.Key("title");
		writer.String(tab->members.title);
		writer.Key("functions");
		writer.BeginArray();
		for (const FunctionNode* function = tab->members.functions.First(); function != nullptr;
			 function = function->Next())
			WriteFunctionJson(writer, *function);
		writer.EndArray();
		writer.EndObject();
	}
	writer.EndArray();
	writer.EndObject();
	return writer.Text();
}

int Dump(const char* path)
{
	const char* reason = nullptr;
	ConfigurationPointer configuration = Load(path, &reason);
	if (configuration == nullptr) {
		if (reason != nullptr)
			fprintf(stderr, "%s: failed (%s)\n", path, reason);
		else
			fprintf(stderr, "%s: failed\n", path);
		return kExitFailed;
	}
	std::string text = ConfigurationJson(*configuration);
	text += '\n';
	if (fwrite(text.data(), 1, text.size(), stdout) != text.size() || fflush(stdout) != 0) {
		fprintf(stderr, "tovaris-config: cannot write the output\n");
		return kExitFailed;
	}
	return kExitOkay;
}

const TabNode* FindTab(const ConfigurationNode& configuration, const char* title)
{
	for (const TabNode* tab = configuration.members.tabs.First(); tab != nullptr;
		 tab = tab->Next()) {
		if (tab->members.title != nullptr && strcmp(tab->members.title, title) == 0)
			return tab;
	}
	return nullptr;
}

const FunctionNode* FindFunction(const TabNode& tab, const char* title)
{
	for (const FunctionNode* function = tab.members.functions.First(); function != nullptr;
		 function = function->Next()) {
		if (function->title != nullptr && strcmp(function->title, title) == 0)
			return function;
	}
	return nullptr;
}

int Run(const char* path, const char* tabTitle, const char* functionTitle, bool autoLaunch)
{
	const char* reason = nullptr;
	ConfigurationPointer configuration = Load(path, &reason);
	if (configuration == nullptr) {
		fprintf(stderr, "%s: failed (%s)\n", path, reason != nullptr ? reason : "see above");
		return kExitFailed;
	}
	const TabNode* tab = FindTab(*configuration, tabTitle);
	if (tab == nullptr) {
		fprintf(stderr, "%s: no tab \"%s\"\n", path, tabTitle);
		return kExitFailed;
	}
	const FunctionNode* function = FindFunction(*tab, functionTitle);
	if (function == nullptr) {
		fprintf(stderr, "%s: no function \"%s\" on the tab \"%s\"\n", path, functionTitle,
			tabTitle);
		return kExitFailed;
	}
	ExecFunction(function, autoLaunch);
	return kExitOkay;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc >= 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
		PrintUsage(stdout);
		return kExitOkay;
	}
	if (argc >= 3 && strcmp(argv[1], "check") == 0)
		return Check(argc - 2, argv + 2);
	if (argc == 4 && strcmp(argv[1], "dump") == 0 && strcmp(argv[2], "--json") == 0)
		return Dump(argv[3]);
	if ((argc == 5 || (argc == 6 && strcmp(argv[5], "--auto-launch") == 0))
		&& strcmp(argv[1], "run") == 0)
		return Run(argv[2], argv[3], argv[4], argc == 6);
	PrintUsage(stderr);
	return kExitUsage;
}
