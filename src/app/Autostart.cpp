#include "Autostart.h"

#include "CommandLine.h"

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

bool WriteAll(int fd, const std::string& text)
{
	size_t done = 0;
	while (done < text.size()) {
		ssize_t written = write(fd, text.data() + done, text.size() - done);
		if (written < 0 && errno == EINTR)
			continue;
		if (written <= 0)
			return false;
		done += (size_t)written;
	}
	return true;
}

// The text into `path` through a temporary file beside it and a rename; errno tells why not.
bool WriteAtomically(const std::string& path, const std::string& text)
{
	std::string folder = path.substr(0, path.rfind('/'));
	std::string temporary = folder + "/.tovaris.desktop.XXXXXX";
	int fd = mkostemp(temporary.data(), O_CLOEXEC);
	if (fd < 0)
		return false;
	bool written = fchmod(fd, 0644) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
	int error = errno;
	written = close(fd) == 0 && written;
	if (written && rename(temporary.c_str(), path.c_str()) == 0) {
		// The rename reaches the disk with the folder.
		int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		if (folderFd >= 0) {
			fsync(folderFd);
			close(folderFd);
		}
		return true;
	}
	error = written ? errno : error;
	unlink(temporary.c_str());
	errno = error;
	return false;
}

} // namespace

std::string AutostartEntryPath()
{
	BPath settings;
	if (find_directory(B_USER_SETTINGS_DIRECTORY, &settings) != B_OK)
		return "";
	return std::string(settings.Path()) + "/autostart/tovaris.desktop";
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
		fprintf(stderr,
			"tovaris: cannot find the settings folder: neither XDG_CONFIG_HOME nor "
			"HOME is set\n");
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
	std::string folder = path.substr(0, path.rfind('/'));
	// New folders are the user's alone, as settings folders are.
	if (status_t status = create_directory(folder.c_str(), 0700); status != B_OK) {
		fprintf(stderr, "tovaris: cannot make the folder %s: %s\n", folder.c_str(),
			strerror_status(status));
		return 1;
	}
	if (!WriteAtomically(path, AutostartEntry(executable))) {
		fprintf(stderr, "tovaris: cannot write %s: %s\n", path.c_str(), strerror(errno));
		return 1;
	}
	printf("Tovaris starts at login, minimized: wrote %s\n", path.c_str());
	return 0;
}
