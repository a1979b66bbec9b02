// tovaris-settings: inspects and repairs bindings files (named settings and the startup file).
//
//   tovaris-settings dump FILE
//   tovaris-settings build JSON OUT [--startup 0|1]

#include "BindingsJson.h"

#include <BindingTable.h>
#include <File.h>
#include <RegularFile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* kUsage =
	"Usage:\n"
	"  tovaris-settings dump FILE\n"
	"      Prints the bindings of FILE as one JSON document:\n"
	"      {\"bindings\": [{\"fingerPrint\": \"...\", \"autoLaunch\": B, \"function\": F}],\n"
	"       \"complete\": B, \"minimized\": B|null}\n"
	"      Exit status 0 when FILE was read whole, 1 otherwise (what was read is printed).\n"
	"  tovaris-settings build JSON OUT [--startup 0|1]\n"
	"      Writes the bindings file OUT from a document of that shape (JSON may be - for the\n"
	"      standard input). --startup adds the trailing byte of the startup file: 1 when the\n"
	"      window was minimized. OUT is replaced only once the new file is complete.\n"
	"      In strings, \\u0080 to \\u00ff stand for single bytes, as dump writes them.\n";

int Usage(const char* problem)
{
	if (problem != nullptr)
		fprintf(stderr, "tovaris-settings: %s\n", problem);
	fputs(kUsage, stderr);
	return 2;
}

int Dump(const char* path)
{
	BFile file;
	status_t status = OpenBindingsFile(path, &file);
	if (status != B_OK) {
		fprintf(stderr, "tovaris-settings: cannot open %s: %s\n", path, strerror_reading(status));
		return 1;
	}

	KvList<ConnectionNode> bindings;
	bool complete = LoadBindingTable(&file, &bindings);
	// As at start-up: the byte after what the table took, whether or not it was read whole.
	uint8 minimized;
	bool hasMinimized = LoadMinimizedByte(&file, &minimized);

	std::string text = BindingsToJson(bindings, complete, hasMinimized ? &minimized : nullptr);
	text += '\n';
	if (fwrite(text.data(), 1, text.size(), stdout) != text.size() || fflush(stdout) != 0) {
		fprintf(stderr, "tovaris-settings: cannot write the standard output\n");
		return 1;
	}
	return complete ? 0 : 1;
}

// The whole of `path`, or of the standard input for "-". False, with errno telling why, when it
// cannot be read: a folder fails here rather than reading as an empty document.
bool ReadWhole(const char* path, std::string* text)
{
	bool standardInput = strcmp(path, "-") == 0;
	int fd = standardInput ? STDIN_FILENO : open(path, O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	text->clear();
	bool complete = true;
	char buffer[65536];
	for (;;) {
		ssize_t got = read(fd, buffer, sizeof(buffer));
		if (got < 0 && errno == EINTR)
			continue;
		if (got <= 0) {
			complete = got == 0;
			break;
		}
		text->append(buffer, (size_t)got);
	}
	if (!standardInput) {
		int error = errno;
		close(fd);
		errno = error;
	}
	return complete;
}

int Build(const std::vector<const char*>& arguments)
{
	std::vector<const char*> paths;
	const char* startup = nullptr;
	for (size_t i = 0; i < arguments.size(); i++) {
		const char* argument = arguments[i];
		if (strcmp(argument, "--startup") == 0) {
			if (i + 1 >= arguments.size())
				return Usage("--startup needs 0 or 1");
			startup = arguments[++i];
		} else if (strncmp(argument, "--startup=", 10) == 0) {
			startup = argument + 10;
		} else if (argument[0] == '-' && argument[1] != '\0') {
			return Usage((std::string("unknown option ") + argument).c_str());
		} else {
			paths.push_back(argument);
		}
	}
	if (paths.size() != 2)
		return Usage("build needs JSON and OUT");
	if (startup != nullptr && strcmp(startup, "0") != 0 && strcmp(startup, "1") != 0)
		return Usage("--startup needs 0 or 1");

	std::string text;
	if (!ReadWhole(paths[0], &text)) {
		fprintf(stderr, "tovaris-settings: cannot read %s: %s\n", paths[0], strerror(errno));
		return 1;
	}
	KvList<ConnectionNode> bindings;
	std::string error;
	if (!BindingsFromJson(text, &bindings, &error)) {
		fprintf(stderr, "tovaris-settings: %s: %s; %s left untouched\n", paths[0], error.c_str(),
			paths[1]);
		return 1;
	}

	status_t status = startup != nullptr ? WriteStartupFile(paths[1], bindings, startup[0] == '1')
										 : WriteSettingsFile(paths[1], bindings);
	if (status != B_OK) {
		fprintf(stderr, "tovaris-settings: cannot write %s: %s\n", paths[1],
			strerror_status(status));
		return 1;
	}
	return 0;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc < 2)
		return Usage(nullptr);
	std::string command = argv[1];
	if (command == "--help" || command == "-h" || command == "help") {
		fputs(kUsage, stdout);
		return 0;
	}
	if (command == "dump") {
		if (argc != 3)
			return Usage("dump needs exactly one FILE");
		return Dump(argv[2]);
	}
	if (command == "build")
		return Build(std::vector<const char*>(argv + 2, argv + argc));
	return Usage(("unknown command " + command).c_str());
}
