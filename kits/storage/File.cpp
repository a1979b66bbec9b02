#include "File.h"

#include "Directory.h"
#include "Entry.h"
#include "private/StoragePrivate.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32 kAccessMask = O_ACCMODE;
constexpr uint32 kAllowedFlags = kAccessMask | O_CREAT | O_TRUNC | O_EXCL | O_APPEND;

} // namespace

BFile::BFile(const char* path, uint32 openMode)
{
	SetTo(path, openMode);
}

BFile::BFile(const entry_ref* ref, uint32 openMode)
{
	SetTo(ref, openMode);
}

BFile::BFile(const BEntry* entry, uint32 openMode)
{
	SetTo(entry, openMode);
}

BFile::BFile(const BDirectory* directory, const char* path, uint32 openMode)
{
	SetTo(directory, path, openMode);
}

BFile::~BFile()
{
	BFile::Unset();
}

status_t BFile::SetTo(const char* path, uint32 openMode)
{
	Unset();
	if (path == nullptr || path[0] == '\0' || (openMode & ~kAllowedFlags) != 0
		|| (openMode & kAccessMask) == kAccessMask) {
		_SetStatus(B_BAD_VALUE);
		return B_BAD_VALUE;
	}

	// Non-blocking, so that a FIFO or a device in place of a file cannot make the opener (or a
	// later read) wait forever; for regular files the flag has no effect.
	int fd = open(path, (int)openMode | O_CLOEXEC | O_NONBLOCK, 0644);
	if (fd < 0) {
		status_t status = status_from_errno(errno);
		_SetStatus(status);
		return status;
	}
	struct stat info;
	status_t status = fstat(fd, &info) != 0 ? status_from_errno(errno) : B_OK;
	if (status == B_OK && S_ISDIR(info.st_mode))
		status = B_IS_A_DIRECTORY;
	if (status != B_OK) {
		close(fd);
		_SetStatus(status);
		return status;
	}
	_Adopt(fd);
	fMode = openMode;
	return B_OK;
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode)
{
	if (ref == nullptr || ref->directory == nullptr || ref->name == nullptr) {
		Unset();
		_SetStatus(B_BAD_VALUE);
		return B_BAD_VALUE;
	}
	return SetTo(BPrivate::JoinPath(ref->directory, ref->name).c_str(), openMode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode)
{
	entry_ref ref;
	status_t status = entry != nullptr ? entry->GetRef(&ref) : B_BAD_VALUE;
	if (status != B_OK) {
		Unset();
		_SetStatus(status);
		return status;
	}
	return SetTo(&ref, openMode);
}

status_t BFile::SetTo(const BDirectory* directory, const char* path, uint32 openMode)
{
	BEntry entry(directory, path);
	if (entry.InitCheck() != B_OK) {
		Unset();
		_SetStatus(entry.InitCheck());
		return entry.InitCheck();
	}
	return SetTo(&entry, openMode);
}

void BFile::Unset()
{
	BNode::Unset();
	fMode = 0;
}

bool BFile::IsReadable() const
{
	return InitCheck() == B_OK && (fMode & kAccessMask) != B_WRITE_ONLY;
}

bool BFile::IsWritable() const
{
	return InitCheck() == B_OK && (fMode & kAccessMask) != B_READ_ONLY;
}

ssize_t BFile::Read(void* buffer, size_t size)
{
	if (InitCheck() != B_OK)
		return InitCheck();
	ssize_t result;
	do
		result = read(_FD(), buffer, size);
	while (result < 0 && errno == EINTR);
	return result < 0 ? status_from_errno(errno) : result;
}

ssize_t BFile::Write(const void* buffer, size_t size)
{
	if (InitCheck() != B_OK)
		return InitCheck();
	ssize_t result;
	do
		result = write(_FD(), buffer, size);
	while (result < 0 && errno == EINTR);
	return result < 0 ? status_from_errno(errno) : result;
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size)
{
	if (InitCheck() != B_OK)
		return InitCheck();
	if (position < 0)
		return B_BAD_VALUE;
	ssize_t result;
	do
		result = pread(_FD(), buffer, size, position);
	while (result < 0 && errno == EINTR);
	return result < 0 ? status_from_errno(errno) : result;
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (InitCheck() != B_OK)
		return InitCheck();
	if (position < 0)
		return B_BAD_VALUE;
	ssize_t result;
	do
		result = pwrite(_FD(), buffer, size, position);
	while (result < 0 && errno == EINTR);
	return result < 0 ? status_from_errno(errno) : result;
}

off_t BFile::Seek(off_t position, uint32 seekMode)
{
	if (InitCheck() != B_OK)
		return InitCheck();
	if (seekMode != SEEK_SET && seekMode != SEEK_CUR && seekMode != SEEK_END)
		return B_BAD_VALUE;
	off_t result = lseek(_FD(), position, (int)seekMode);
	return result < 0 ? status_from_errno(errno) : result;
}

off_t BFile::Position() const
{
	if (InitCheck() != B_OK)
		return InitCheck();
	off_t result = lseek(_FD(), 0, SEEK_CUR);
	return result < 0 ? status_from_errno(errno) : result;
}

status_t BFile::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	struct stat info;
	status_t status = GetStat(&info);
	if (status == B_OK)
		*size = info.st_size;
	return status;
}

status_t BFile::SetSize(off_t size)
{
	if (InitCheck() != B_OK)
		return InitCheck();
	if (size < 0)
		return B_BAD_VALUE;
	return ftruncate(_FD(), size) == 0 ? B_OK : status_from_errno(errno);
}
