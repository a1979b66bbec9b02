#include "Trash.h"

#include <Directory.h>
#include <FindDirectory.h>
#include <Path.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// A name in the trash is tried with numbers up to this before giving up.
const int kMaxNameTries = 1000;

// The path as a URI path: every byte but the unreserved ones and '/' as %XX.
std::string EncodePath(const std::string& path)
{
	static const char kHex[] = "0123456789ABCDEF";
	std::string encoded;
	for (unsigned char c : path) {
		if (isalnum(c) || strchr("/-_.~", c) != nullptr) {
			encoded += (char)c;
		} else {
			encoded += '%';
			encoded += kHex[c >> 4];
			encoded += kHex[c & 15];
		}
	}
	return encoded;
}

// Local time, as freedesktop.org's Trash rules ask, to the second.
std::string DeletionDate()
{
	time_t now = time(nullptr);
	tm local{};
	localtime_r(&now, &local);
	char text[32];
	strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &local);
	return text;
}

bool IsOwnFolder(const std::string& path, bool mustBeOwn)
{
	struct stat info;
	return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)
		&& (!mustBeOwn || info.st_uid == geteuid()) && access(path.c_str(), W_OK | X_OK) == 0;
}

// `trash` with its files/ and info/ folders made where missing; false when it cannot take files.
bool PrepareTrash(const std::string& trash)
{
	for (const char* leaf : {"/files", "/info"}) {
		std::string folder = trash + leaf;
		if (create_directory(folder.c_str(), 0700) != B_OK || !IsOwnFolder(folder, true))
			return false;
	}
	return true;
}

// "Evening.zeps" as "Evening.2.zeps" for try 2 and up.
std::string NumberedName(const std::string& leaf, int tries)
{
	if (tries == 1)
		return leaf;
	size_t dot = leaf.rfind('.');
	if (dot == std::string::npos || dot == 0)
		return leaf + "." + std::to_string(tries);
	return leaf.substr(0, dot) + "." + std::to_string(tries) + leaf.substr(dot);
}

// Claims a name with its info file, then moves the file in; the info file goes again if the move
// fails. `shownPath` is the Path= value. errno of the failure, 0 on success.
int TrashInto(const std::string& trash, const std::string& path, const std::string& shownPath,
	std::string* trashedAs)
{
	std::string leaf = path.substr(path.rfind('/') + 1);
	std::string info = "[Trash Info]\nPath=" + EncodePath(shownPath)
		+ "\nDeletionDate=" + DeletionDate() + "\n";
	for (int tries = 1; tries <= kMaxNameTries; tries++) {
		std::string name = NumberedName(leaf, tries);
		std::string infoPath = trash + "/info/" + name + ".trashinfo";
		// Creating it exclusively is what makes the name ours.
		int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
		if (fd < 0 && errno == EEXIST)
			continue;
		if (fd < 0)
			return errno;
		bool written = write(fd, info.data(), info.size()) == (ssize_t)info.size();
		int error = errno;
		if (close(fd) != 0 && written) {
			written = false;
			error = errno;
		}
		std::string target = trash + "/files/" + name;
		struct stat existing;
		if (written && lstat(target.c_str(), &existing) == 0) {
			// A file without its info: leave it, take another name.
			unlink(infoPath.c_str());
			continue;
		}
		if (written && rename(path.c_str(), target.c_str()) == 0) {
			if (trashedAs != nullptr)
				*trashedAs = target;
			return 0;
		}
		if (written)
			error = errno;
		unlink(infoPath.c_str());
		return error;
	}
	return EEXIST;
}

// The top folder of the file system that holds `path`: the last folder up on the same device.
std::string TopFolder(const std::string& path, dev_t device)
{
	std::string top = path.substr(0, path.rfind('/'));
	while (!top.empty()) {
		std::string parent = top.substr(0, top.rfind('/'));
		struct stat info;
		if (stat(parent.empty() ? "/" : parent.c_str(), &info) != 0 || info.st_dev != device)
			break;
		top = parent;
	}
	return top.empty() ? "/" : top;
}

// The file system's own trash for a file on `device`, or "" when it has none that can be used.
std::string TopTrash(const std::string& path, dev_t device)
{
	std::string top = TopFolder(path, device);
	std::string base = top == "/" ? "" : top;
	std::string uid = std::to_string(geteuid());
	// An administrator's $topdir/.Trash counts only as a sticky folder that is no link.
	struct stat shared;
	std::string sharedPath = base + "/.Trash";
	if (lstat(sharedPath.c_str(), &shared) == 0 && S_ISDIR(shared.st_mode)
		&& (shared.st_mode & S_ISVTX) != 0) {
		std::string trash = sharedPath + "/" + uid;
		if (mkdir(trash.c_str(), 0700) == 0 || errno == EEXIST) {
			if (IsOwnFolder(trash, true) && PrepareTrash(trash))
				return trash;
		}
	}
	std::string trash = base + "/.Trash-" + uid;
	if ((mkdir(trash.c_str(), 0700) == 0 || errno == EEXIST) && IsOwnFolder(trash, true)
		&& PrepareTrash(trash))
		return trash;
	return std::string();
}

} // namespace

status_t MoveToTrash(const char* path, std::string* trashedAs)
{
	if (path == nullptr || path[0] != '/')
		return B_BAD_VALUE;
	std::string file(path);
	struct stat info;
	if (lstat(path, &info) != 0)
		return errno == ENOENT ? B_ENTRY_NOT_FOUND : B_NOT_ALLOWED;
	std::string folder = file.substr(0, file.rfind('/'));
	if (access(folder.empty() ? "/" : folder.c_str(), W_OK | X_OK) != 0)
		return B_PERMISSION_DENIED;

	BPath data;
	if (find_directory(B_USER_DATA_DIRECTORY, &data, false) == B_OK) {
		std::string home = std::string(data.Path()) + "/Trash";
		struct stat homeInfo;
		if (PrepareTrash(home) && stat(home.c_str(), &homeInfo) == 0) {
			if (homeInfo.st_dev == info.st_dev) {
				int error = TrashInto(home, file, file, trashedAs);
				if (error == 0)
					return B_OK;
				// A bind mount looks like the same device and still cannot be renamed across.
				if (error != EXDEV)
					return B_NOT_ALLOWED;
			}
		} else {
			// The home trash is the one for files of its own file system; one that cannot be
			// made leaves those without a trash.
			return B_NOT_ALLOWED;
		}
	}
	std::string trash = TopTrash(file, info.st_dev);
	if (trash.empty())
		return B_NOT_ALLOWED;
	std::string top = trash.substr(0, trash.rfind("/.Trash"));
	// Relative to the top folder, so the trash stays right wherever the file system is mounted.
	std::string relative = top.empty() ? file.substr(1) : file.substr(top.size() + 1);
	return TrashInto(trash, file, relative, trashedAs) == 0 ? B_OK : B_NOT_ALLOWED;
}
