#include "Directory.h"

#include "Entry.h"
#include "File.h"
#include "Path.h"
#include "private/StoragePrivate.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsDotEntry(const char* name)
{
	return strcmp(name, ".") == 0 || strcmp(name, "..") == 0;
}

bool MatchesFlavor(const struct stat& info, int32 nodeFlags)
{
	if (S_ISDIR(info.st_mode))
		return (nodeFlags & B_DIRECTORY_NODE) != 0;
	if (S_ISLNK(info.st_mode))
		return (nodeFlags & B_SYMLINK_NODE) != 0;
	return (nodeFlags & B_FILE_NODE) != 0;
}

} // namespace

BDirectory::BDirectory(const char* path)
{
	SetTo(path);
}

BDirectory::BDirectory(const entry_ref* ref)
{
	SetTo(ref);
}

BDirectory::BDirectory(const BEntry* entry)
{
	SetTo(entry);
}

BDirectory::BDirectory(const BDirectory* directory, const char* path)
{
	SetTo(directory, path);
}

BDirectory::~BDirectory()
{
	BDirectory::Unset();
}

status_t BDirectory::SetTo(const char* path)
{
	Unset();
	std::string resolved;
	std::string normalized = BPrivate::NormalizePath(path);
	status_t status = normalized.empty() ? B_BAD_VALUE
										 : BPrivate::ResolveDirectory(normalized, &resolved);
	if (status != B_OK) {
		_SetStatus(status);
		return status;
	}
	int fd = open(resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0) {
		status = status_from_errno(errno);
		_SetStatus(status);
		return status;
	}
	_Adopt(fd);
	fPath = resolved;
	return B_OK;
}

status_t BDirectory::SetTo(const entry_ref* ref)
{
	if (ref == nullptr || ref->directory == nullptr || ref->name == nullptr) {
		Unset();
		_SetStatus(B_BAD_VALUE);
		return B_BAD_VALUE;
	}
	return SetTo(BPrivate::JoinPath(ref->directory, ref->name).c_str());
}

status_t BDirectory::SetTo(const BEntry* entry)
{
	entry_ref ref;
	status_t status = entry != nullptr ? entry->GetRef(&ref) : B_BAD_VALUE;
	if (status != B_OK) {
		Unset();
		_SetStatus(status);
		return status;
	}
	return SetTo(&ref);
}

status_t BDirectory::SetTo(const BDirectory* directory, const char* path)
{
	if (directory == nullptr || path == nullptr || directory->InitCheck() != B_OK) {
		Unset();
		_SetStatus(B_BAD_VALUE);
		return B_BAD_VALUE;
	}
	std::string full = directory->_Resolve(path);
	return SetTo(full.c_str());
}

void BDirectory::Unset()
{
	if (fListing != nullptr)
		closedir(static_cast<DIR*>(fListing));
	fListing = nullptr;
	fPath.clear();
	BNode::Unset();
}

status_t BDirectory::GetEntry(BEntry* entry) const
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	if (InitCheck() != B_OK)
		return InitCheck();
	return entry->SetTo(fPath.c_str());
}

bool BDirectory::IsRootDirectory() const
{
	return InitCheck() == B_OK && fPath == "/";
}

status_t BDirectory::_OpenListing()
{
	if (fListing != nullptr)
		return B_OK;
	// The listing reads through its own descriptor, so that it has its own position.
	int fd = openat(_FD(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return status_from_errno(errno);
	DIR* listing = fdopendir(fd);
	if (listing == nullptr) {
		status_t status = status_from_errno(errno);
		close(fd);
		return status;
	}
	fListing = listing;
	return B_OK;
}

status_t BDirectory::GetNextRef(entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	if (InitCheck() != B_OK)
		return InitCheck();
	status_t status = _OpenListing();
	if (status != B_OK)
		return status;
	for (;;) {
		errno = 0;
		struct dirent* item = readdir(static_cast<DIR*>(fListing));
		if (item == nullptr)
			return errno != 0 ? status_from_errno(errno) : B_ENTRY_NOT_FOUND;
		if (IsDotEntry(item->d_name))
			continue;
		entry_ref result(fPath.c_str(), item->d_name);
		if (result.directory == nullptr || result.name == nullptr)
			return B_NO_MEMORY;
		*ref = result;
		return B_OK;
	}
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse)
{
	if (entry == nullptr)
		return B_BAD_VALUE;
	entry_ref ref;
	status_t status = GetNextRef(&ref);
	if (status != B_OK) {
		entry->Unset();
		return status;
	}
	return entry->SetTo(&ref, traverse);
}

status_t BDirectory::Rewind()
{
	if (InitCheck() != B_OK)
		return InitCheck();
	if (fListing != nullptr)
		rewinddir(static_cast<DIR*>(fListing));
	return B_OK;
}

int32 BDirectory::CountEntries()
{
	if (InitCheck() != B_OK)
		return InitCheck();
	// Counted on a listing of its own, so that the position of GetNext*() stays where it was.
	int fd = openat(_FD(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
		return status_from_errno(errno);
	DIR* listing = fdopendir(fd);
	if (listing == nullptr) {
		status_t status = status_from_errno(errno);
		close(fd);
		return status;
	}
	int32 count = 0;
	while (struct dirent* item = readdir(listing)) {
		if (!IsDotEntry(item->d_name))
			count++;
	}
	closedir(listing);
	return count;
}

std::string BDirectory::_Resolve(const char* path) const
{
	if (path[0] == '/')
		return BPrivate::NormalizePath(path);
	return BPrivate::NormalizePath(BPrivate::JoinPath(fPath, path).c_str());
}

bool BDirectory::Contains(const char* path, int32 nodeFlags) const
{
	if (path == nullptr || InitCheck() != B_OK)
		return false;
	std::string full = _Resolve(path);
	if (full.empty())
		return false;
	if (path[0] == '/') {
		entry_ref ref;
		if (get_ref_for_path(full.c_str(), &ref) != B_OK)
			return false;
		std::string folder = ref.directory;
		std::string inside = fPath == "/" ? fPath : fPath + "/";
		if (folder != fPath && folder.compare(0, inside.size(), inside) != 0)
			return false;
		full = BPrivate::JoinPath(ref.directory, ref.name);
	}
	struct stat info;
	return lstat(full.c_str(), &info) == 0 && MatchesFlavor(info, nodeFlags);
}

bool BDirectory::Contains(const BEntry* entry, int32 nodeFlags) const
{
	BPath path;
	if (entry == nullptr || entry->GetPath(&path) != B_OK)
		return false;
	return Contains(path.Path(), nodeFlags);
}

status_t BDirectory::FindEntry(const char* path, BEntry* entry, bool traverse) const
{
	if (path == nullptr || entry == nullptr)
		return B_BAD_VALUE;
	if (InitCheck() != B_OK)
		return InitCheck();
	status_t status = entry->SetTo(_Resolve(path).c_str(), traverse);
	if (status != B_OK)
		return status;
	if (!entry->Exists()) {
		entry->Unset();
		return B_ENTRY_NOT_FOUND;
	}
	return B_OK;
}

status_t BDirectory::CreateFile(const char* path, BFile* file, bool failIfExists)
{
	if (path == nullptr)
		return B_BAD_VALUE;
	if (InitCheck() != B_OK)
		return InitCheck();
	uint32 mode = B_READ_WRITE | B_CREATE_FILE | (failIfExists ? B_FAIL_IF_EXISTS : B_ERASE_FILE);
	BFile local;
	BFile* target = file != nullptr ? file : &local;
	return target->SetTo(_Resolve(path).c_str(), mode);
}

status_t BDirectory::CreateDirectory(const char* path, BDirectory* directory)
{
	if (path == nullptr)
		return B_BAD_VALUE;
	if (InitCheck() != B_OK)
		return InitCheck();
	std::string full = _Resolve(path);
	if (mkdir(full.c_str(), 0755) != 0)
		return status_from_errno(errno);
	return directory != nullptr ? directory->SetTo(full.c_str()) : B_OK;
}

status_t create_directory(const char* path, mode_t mode)
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	std::string full = BPrivate::NormalizePath(path);
	if (full.empty())
		return B_ERROR;

	// Each folder from the top down; an existing one is fine as long as it is a folder.
	size_t next = 1;
	for (;;) {
		size_t slash = full.find('/', next);
		std::string part = full.substr(0, slash);
		if (mkdir(part.c_str(), mode) != 0) {
			if (errno != EEXIST)
				return status_from_errno(errno);
			struct stat info;
			if (stat(part.c_str(), &info) != 0)
				return status_from_errno(errno);
			if (!S_ISDIR(info.st_mode))
				return B_NOT_A_DIRECTORY;
		}
		if (slash == std::string::npos)
			return B_OK;
		next = slash + 1;
	}
}
