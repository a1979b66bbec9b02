#include "Entry.h"

#include "Directory.h"
#include "Path.h"
#include "private/StoragePrivate.h"

#include <StringCopy.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool SameText(const char* a, const char* b)
{
	if (a == nullptr || b == nullptr)
		return a == b;
	return strcmp(a, b) == 0;
}

} // namespace

// #pragma mark - entry_ref

entry_ref::entry_ref() = default;

entry_ref::entry_ref(const char* directoryPath, const char* leafName)
	: directory(copy_string(directoryPath)),
	  name(copy_string(leafName))
{
}

entry_ref::entry_ref(const entry_ref& other)
	: directory(copy_string(other.directory)),
	  name(copy_string(other.name))
{
}

entry_ref::~entry_ref()
{
	delete[] directory;
	delete[] name;
}

status_t entry_ref::set_name(const char* leafName)
{
	char* copy = copy_string(leafName);
	if (leafName != nullptr && copy == nullptr)
		return B_NO_MEMORY;
	delete[] name;
	name = copy;
	return B_OK;
}

status_t entry_ref::set_directory(const char* directoryPath)
{
	char* copy = copy_string(directoryPath);
	if (directoryPath != nullptr && copy == nullptr)
		return B_NO_MEMORY;
	delete[] directory;
	directory = copy;
	return B_OK;
}

bool entry_ref::operator==(const entry_ref& other) const
{
	return SameText(directory, other.directory) && SameText(name, other.name);
}

entry_ref& entry_ref::operator=(const entry_ref& other)
{
	if (this != &other) {
		set_directory(other.directory);
		set_name(other.name);
	}
	return *this;
}

status_t get_ref_for_path(const char* path, entry_ref* ref)
{
	if (path == nullptr || ref == nullptr)
		return B_BAD_VALUE;
	std::string normalized = BPrivate::NormalizePath(path);
	if (normalized.empty())
		return B_ENTRY_NOT_FOUND;

	std::string folder;
	std::string leaf;
	BPrivate::SplitPath(normalized, &folder, &leaf);
	if (leaf.size() >= B_FILE_NAME_LENGTH)
		return B_NAME_TOO_LONG;
	std::string resolved;
	status_t status = BPrivate::ResolveDirectory(folder, &resolved);
	if (status != B_OK)
		return status;
	if (leaf == "." && resolved != "/") {
		// The root was asked for but a link led elsewhere: name the folder by its own entry.
		BPrivate::SplitPath(resolved, &folder, &leaf);
		resolved = folder;
	}

	entry_ref result(resolved.c_str(), leaf.c_str());
	if (result.directory == nullptr || result.name == nullptr)
		return B_NO_MEMORY;
	*ref = result;
	return B_OK;
}

// #pragma mark - BEntry

BEntry::BEntry(const char* path, bool traverse)
{
	SetTo(path, traverse);
}

BEntry::BEntry(const entry_ref* ref, bool traverse)
{
	SetTo(ref, traverse);
}

BEntry::BEntry(const BDirectory* directory, const char* path, bool traverse)
{
	SetTo(directory, path, traverse);
}

BEntry::BEntry(const BEntry& other) : fRef(other.fRef), fStatus(other.fStatus)
{
}

BEntry::~BEntry() = default;

BEntry& BEntry::operator=(const BEntry& other)
{
	fRef = other.fRef;
	fStatus = other.fStatus;
	return *this;
}

bool BEntry::operator==(const BEntry& other) const
{
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus == other.fStatus;
	return fRef == other.fRef;
}

status_t BEntry::SetTo(const char* path, bool traverse)
{
	Unset();
	if (path == nullptr)
		return fStatus = B_BAD_VALUE;
	return fStatus = _SetToPath(path, traverse);
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse)
{
	Unset();
	if (ref == nullptr || ref->directory == nullptr || ref->name == nullptr)
		return fStatus = B_BAD_VALUE;
	std::string path = BPrivate::JoinPath(ref->directory, ref->name);
	return fStatus = _SetToPath(path.c_str(), traverse);
}

status_t BEntry::SetTo(const BDirectory* directory, const char* path, bool traverse)
{
	Unset();
	if (path == nullptr)
		return fStatus = B_BAD_VALUE;
	if (path[0] == '/')
		return fStatus = _SetToPath(path, traverse);
	if (directory == nullptr || directory->InitCheck() != B_OK)
		return fStatus = B_BAD_VALUE;
	std::string full = BPrivate::JoinPath(directory->fPath, path);
	return fStatus = _SetToPath(full.c_str(), traverse);
}

void BEntry::Unset()
{
	fRef.set_directory(nullptr);
	fRef.set_name(nullptr);
	fStatus = B_NO_INIT;
}

status_t BEntry::_SetToPath(const char* path, bool traverse)
{
	std::string target = path;
	if (traverse) {
		struct stat info;
		std::string normalized = BPrivate::NormalizePath(path);
		if (lstat(normalized.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
			char resolved[PATH_MAX];
			// A dangling link is left as the entry itself, as there is nothing to point at.
			if (realpath(normalized.c_str(), resolved) != nullptr)
				target = resolved;
		}
	}
	return get_ref_for_path(target.c_str(), &fRef);
}

std::string BEntry::_Path() const
{
	return BPrivate::JoinPath(fRef.directory, fRef.name);
}

bool BEntry::Exists() const
{
	struct stat info;
	return fStatus == B_OK && lstat(_Path().c_str(), &info) == 0;
}

bool BEntry::IsFile() const
{
	struct stat info;
	return fStatus == B_OK && lstat(_Path().c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool BEntry::IsDirectory() const
{
	struct stat info;
	return fStatus == B_OK && lstat(_Path().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool BEntry::IsSymLink() const
{
	struct stat info;
	return fStatus == B_OK && lstat(_Path().c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

status_t BEntry::GetPath(BPath* path) const
{
	if (path == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	return path->SetTo(_Path().c_str());
}

status_t BEntry::GetName(char* buffer) const
{
	if (buffer == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	snprintf(buffer, B_FILE_NAME_LENGTH, "%s", fRef.name);
	return B_OK;
}

status_t BEntry::GetParent(BEntry* parent) const
{
	if (parent == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (strcmp(fRef.name, ".") == 0)
		return B_ENTRY_NOT_FOUND;
	return parent->SetTo(fRef.directory);
}

status_t BEntry::GetParent(BDirectory* parent) const
{
	if (parent == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (strcmp(fRef.name, ".") == 0)
		return B_ENTRY_NOT_FOUND;
	return parent->SetTo(fRef.directory);
}

status_t BEntry::GetRef(entry_ref* ref) const
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	*ref = fRef;
	return B_OK;
}

status_t BEntry::Remove()
{
	if (fStatus != B_OK)
		return fStatus;
	std::string path = _Path();
	struct stat info;
	if (lstat(path.c_str(), &info) != 0)
		return status_from_errno(errno);
	int result = S_ISDIR(info.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str());
	return result == 0 ? B_OK : status_from_errno(errno);
}

status_t BEntry::Rename(const char* path, bool clobber)
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;

	std::string target = path[0] == '/' ? std::string(path)
										: BPrivate::JoinPath(fRef.directory, path);
	entry_ref targetRef;
	status_t status = get_ref_for_path(target.c_str(), &targetRef);
	if (status != B_OK)
		return status;
	std::string from = _Path();
	std::string to = BPrivate::JoinPath(targetRef.directory, targetRef.name);
	if (from == to)
		return B_OK;

	if (clobber) {
		if (rename(from.c_str(), to.c_str()) != 0)
			return status_from_errno(errno);
	} else {
		// renameat2 refuses to replace atomically; file systems without it get the check first.
		if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
			if (errno != EINVAL && errno != ENOSYS)
				return status_from_errno(errno);
			struct stat info;
			if (lstat(to.c_str(), &info) == 0)
				return B_FILE_EXISTS;
			if (rename(from.c_str(), to.c_str()) != 0)
				return status_from_errno(errno);
		}
	}
	fRef = targetRef;
	return B_OK;
}
