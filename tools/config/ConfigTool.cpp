// tovaris-config: checks configuration files with the program's own reader, and dumps what it
// reads as JSON.
//   tovaris-config check FILE...       one line per file; exit 0 only if every file loaded
//   tovaris-config dump --json FILE    the loaded configuration on standard output; exit 1 and
//                                      nothing on standard output when the load fails
//   tovaris-config run FILE TAB FUNCTION [--auto-launch]
//                                      carries out one function as a key press would; exit 1
//                                      with the reason when the file, the tab or the function
//                                      is not found, the target is not running (and is not
//                                      launched), it cannot be launched, or the command fails
#include <ConfigReader.h>
#include <File.h>
#include <FunctionExecution.h>
#include <FunctionJson.h>
#include <FunctionReplies.h>
#include <JsonWriter.h>
#include <Messenger.h>
#include <RegularFile.h>
#include <Roster.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

enum {
	kExitOkay = 0,
	kExitFailed = 1,
	kExitUsage = 2,
};

// How long `run` waits for the target's answer once the message is delivered.
const bigtime_t kReplyWait = 1000000;
// How long it waits for a target that reads nothing to take the message: a target that is
// stopped or stuck must not hold the tool for good.
const bigtime_t kDeliveryWait = 3000000;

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
		"       when it is not running. The exit status is 1, with the reason, when\n"
		"       the target is not running, it cannot be launched, it refuses the message\n"
		"       (its answer is waited for up to a second) or the command fails.\n");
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
	if (LastConfigurationError()[0] != '\0')
		return nullptr;
	if (status_t status = LastConfigurationReadStatus(); status == status_from_errno(EFBIG))
		return strerror_reading(status);
	return SilentFailureReason(path);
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

// Launches the program of `signature` unless it runs; false, with the reason said, when it
// cannot be.
bool StartUnlessRunning(const char* signature)
{
	if (be_roster->IsRunning(signature))
		return true;
	status_t status = be_roster->Launch(signature, nullptr, nullptr);
	if (status == B_OK)
		return true;
	if (status == B_LAUNCH_FAILED_NO_PREFERRED_APP)
		fprintf(stderr, "tovaris-config: no program is installed for %s\n", signature);
	else
		fprintf(stderr, "tovaris-config: %s could not be started\n", signature);
	return false;
}

int Send(const FunctionNode& function, bool autoLaunch)
{
	const char* signature = function.signature;
	if (signature == nullptr || signature[0] == '\0') {
		fprintf(stderr, "tovaris-config: the function names no program to send to\n");
		return kExitFailed;
	}
	if (autoLaunch && !StartUnlessRunning(signature))
		return kExitFailed;
	BMessenger messenger(signature, -1, nullptr);
	if (!messenger.IsValid()) {
		if (autoLaunch)
			fprintf(stderr, "tovaris-config: %s was started but does not answer\n", signature);
		else
			fprintf(stderr, "tovaris-config: %s is not running (--auto-launch starts it)\n",
				signature);
		return kExitFailed;
	}
	BMessage message;
	dispatch::BuildScriptingMessage(function, &message);
	BMessage reply;
	status_t status = messenger.SendMessage(&message, &reply, kDeliveryWait, kReplyWait);
	// A target that does not answer in time, or at all, took the message: that is no failure.
	if (status == B_WOULD_BLOCK) {
		fprintf(stderr, "tovaris-config: cannot send to %s: it took no message in %d seconds\n",
			signature, (int)(kDeliveryWait / 1000000));
		return kExitFailed;
	}
	if (status != B_OK && status != B_TIMED_OUT) {
		fprintf(stderr, "tovaris-config: cannot send to %s: %s\n", signature,
			strerror_status(status));
		return kExitFailed;
	}
	if (status == B_OK) {
		std::string failure = dispatch::ReplyFailureText(function.title, reply);
		if (!failure.empty()) {
			fprintf(stderr, "tovaris-config: %s\n", failure.c_str());
			return kExitFailed;
		}
	}
	return kExitOkay;
}

// The shell's own words for the statuses it gives when it cannot run a command.
const char* ShellStatusMeaning(int status)
{
	switch (status) {
		case 126:
			return " (cannot be run)";
		case 127:
			return " (command not found)";
		default:
			return "";
	}
}

int Execute(const char* command)
{
	if (command == nullptr)
		return kExitOkay;
	fflush(stdout);
	// The user's own command line, handed to the shell as written: that is the function.
	int status = system(command);
	if (status == -1) {
		fprintf(stderr, "tovaris-config: cannot run the shell: %s\n", strerror(errno));
		return kExitFailed;
	}
	if (WIFSIGNALED(status)) {
		fprintf(stderr, "tovaris-config: the command \"%s\" ended on signal %d (%s)\n", command,
			WTERMSIG(status), strsignal(WTERMSIG(status)));
		return kExitFailed;
	}
	if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
		fprintf(stderr, "tovaris-config: the command \"%s\" failed with exit status %d%s\n",
			command, WEXITSTATUS(status), ShellStatusMeaning(WEXITSTATUS(status)));
		return kExitFailed;
	}
	return kExitOkay;
}

// Carries out `function` as a key press does, but waits for the outcome and says why it failed:
// the program ignores failures, a user trying a configuration needs to see them.
int Carry(const FunctionNode& function, bool autoLaunch)
{
	switch (function.kind) {
		case FunctionNode::kSendMessage:
			return Send(function, autoLaunch);
		case FunctionNode::kExecute:
			return Execute(function.command);
		case FunctionNode::kLaunch:
			if (function.signature == nullptr || function.signature[0] == '\0') {
				fprintf(stderr, "tovaris-config: the function names no program to launch\n");
				return kExitFailed;
			}
			return StartUnlessRunning(function.signature) ? kExitOkay : kExitFailed;
		default:
			return kExitOkay;
	}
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
	return Carry(*function, autoLaunch);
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
