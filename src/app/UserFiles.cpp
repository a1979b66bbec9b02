/*
 * Finds paths in the user settings folder and replaces files there. A caller gets the path, stops
 * if it is empty, makes its folder and then writes, since the temporary file needs that folder to
 * exist. No state is kept between calls.
 */
#include "UserFiles.h"

#include <Directory.h>
#include <Errors.h>
#include <FindDirectory.h>
#include <Path.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// write() may take only part of the text, so the loop continues from `done`; a return of 0 counts
// as failure rather than looping forever.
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

} // namespace

bool WriteAtomically(const std::string& path, const std::string& text, mode_t mode)
{
	size_t slash = path.rfind('/');
	std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
	// Without a slash, npos + 1 wraps to 0: "a.conf" gives "./.a.conf.XXXXXX".
	std::string temporary = folder + "/." + path.substr(slash + 1) + ".XXXXXX";
	int fd = mkostemp(temporary.data(), O_CLOEXEC);
	if (fd < 0)
		return false;
	// Synced before the rename, or a crash could leave the new name on incomplete text.
	bool written = fchmod(fd, mode) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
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
	// unlink may have changed errno, which callers print.
	errno = error;
	return false;
}

std::string UserSettingsFile(const char* leaf)
{
	BPath settings;
	if (find_directory(B_USER_SETTINGS_DIRECTORY, &settings) != B_OK)
		return "";
	return std::string(settings.Path()) + "/" + leaf;
}

void TellNoSettingsFolder()
{
	fprintf(stderr,
		"tovaris: cannot find the settings folder: neither XDG_CONFIG_HOME nor HOME is set\n");
}

bool MakeFolderOf(const std::string& path)
{
	std::string folder = path.substr(0, path.rfind('/'));
	if (status_t status = create_directory(folder.c_str(), 0700); status != B_OK) {
		fprintf(stderr, "tovaris: cannot make the folder %s: %s\n", folder.c_str(),
			strerror_status(status));
		return false;
	}
	return true;
}
