#include "Node.h"

#include "Entry.h"
#include "private/StoragePrivate.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

BNode::BNode(const char* path)
{
	SetTo(path);
}

BNode::BNode(const entry_ref* ref)
{
	SetTo(ref);
}

BNode::BNode(const BEntry* entry)
{
	SetTo(entry);
}

BNode::~BNode()
{
	BNode::Unset();
}

status_t BNode::SetTo(const char* path)
{
	Unset();
	if (path == nullptr || path[0] == '\0')
		return fStatus = B_BAD_VALUE;
	// Non-blocking, so that opening a FIFO or a device cannot wait forever.
	int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
	if (fd < 0)
		return fStatus = status_from_errno(errno);
	_Adopt(fd);
	return B_OK;
}

status_t BNode::SetTo(const entry_ref* ref)
{
	if (ref == nullptr || ref->directory == nullptr || ref->name == nullptr) {
		Unset();
		return fStatus = B_BAD_VALUE;
	}
	return SetTo(BPrivate::JoinPath(ref->directory, ref->name).c_str());
}

status_t BNode::SetTo(const BEntry* entry)
{
	entry_ref ref;
	status_t status = entry != nullptr ? entry->GetRef(&ref) : B_BAD_VALUE;
	if (status != B_OK) {
		Unset();
		return fStatus = status;
	}
	return SetTo(&ref);
}

void BNode::Unset()
{
	if (fFd >= 0)
		close(fFd);
	fFd = -1;
	fStatus = B_NO_INIT;
}

status_t BNode::GetStat(struct stat* info) const
{
	if (info == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	return fstat(fFd, info) == 0 ? B_OK : status_from_errno(errno);
}

status_t BNode::Sync()
{
	if (fStatus != B_OK)
		return fStatus;
	return fsync(fFd) == 0 ? B_OK : status_from_errno(errno);
}

status_t BNode::Lock()
{
	if (fStatus != B_OK)
		return fStatus;
	int result;
	do
		result = flock(fFd, LOCK_EX | LOCK_NB);
	while (result != 0 && errno == EINTR);
	if (result == 0)
		return B_OK;
	return errno == EWOULDBLOCK ? B_BUSY : status_from_errno(errno);
}

status_t BNode::Unlock()
{
	if (fStatus != B_OK)
		return fStatus;
	return flock(fFd, LOCK_UN) == 0 ? B_OK : status_from_errno(errno);
}

void BNode::_Adopt(int fd)
{
	fFd = fd;
	fStatus = B_OK;
}
