#include "Autostart.h"

#include "CommandLine.h"
#include "UserFiles.h"

#include <Directory.h>
#include <Errors.h>
#include <FindDirectory.h>
#include <Path.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Characters that make an Exec argument need quotes, and those escaped inside the quotes.
const char* const kReserved = " \t\n\"'\\><~|&;$*?#()`";
const char* const kEscapedInQuotes = "\"`$\\";

// One Exec argument: quoted when it holds a reserved character; then written as a string value,
// whose own escapes double every backslash; a percent sign is not a field code.
std::string ExecArgument(const std::string& argument)
{
	std::string quoted;
	bool needsQuotes = argument.find_first_of(kReserved) != std::string::npos;
	if (needsQuotes)
		quoted += '"';
	for (char c : argument) {
		if (needsQuotes && strchr(kEscapedInQuotes, c) != nullptr)
			quoted += '\\';
		quoted += c;
	}
	if (needsQuotes)
		quoted += '"';

	std::string value;
	for (char c : quoted) {
		if (c == '\\')
			value += "\\\\";
		else if (c == '\n')
			value += "\\n";
		else if (c == '\t')
			value += "\\t";
		else if (c == '%')
			value += "%%";
		else
			value += c;
	}
	return value;
}

} // namespace

std::string AutostartEntryPath()
{
	return UserSettingsFile("autostart/tovaris.desktop");
}

std::string AutostartEntry(const std::string& executable)
{
	return "[Desktop Entry]\n"
		   "Type=Application\n"
		   "Name=Tovaris\n"
		   "Comment=Bind the keys of an infrared remote to desktop commands\n"
		   "Exec="
		+ ExecArgument(executable)
		+ " --minimized\n"
		  "Icon=tovaris\n"
		  "Terminal=false\n";
}

int SetAutostart(bool on)
{
	std::string path = AutostartEntryPath();
	if (path.empty()) {
		TellNoSettingsFolder();
		return 1;
	}
	if (!on) {
		if (unlink(path.c_str()) == 0) {
			printf("Tovaris no longer starts at login: removed %s\n", path.c_str());
			return 0;
		}
		if (errno == ENOENT) {
			printf("Tovaris does not start at login: there is no %s\n", path.c_str());
			return 0;
		}
		fprintf(stderr, "tovaris: cannot remove %s: %s\n", path.c_str(), strerror(errno));
		return 1;
	}

	std::string executable = ExecutablePath();
	if (executable.empty()) {
		fprintf(stderr, "tovaris: cannot find the path of the running program\n");
		return 1;
	}
	if (!MakeFolderOf(path))
		return 1;
	if (!WriteAtomically(path, AutostartEntry(executable), 0644)) {
		fprintf(stderr, "tovaris: cannot write %s: %s\n", path.c_str(), strerror(errno));
		return 1;
	}
	printf("Tovaris starts at login, minimized: wrote %s\n", path.c_str());
	return 0;
}
