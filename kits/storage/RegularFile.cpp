#include "RegularFile.h"

#include "Node.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

status_t CheckStat(const struct stat& info)
{
	if (S_ISREG(info.st_mode))
		return B_OK;
	return S_ISDIR(info.st_mode) ? B_IS_A_DIRECTORY : B_BAD_TYPE;
}

} // namespace

status_t check_regular_file(const BNode& node)
{
	struct stat info;
	status_t status = node.GetStat(&info);
	return status == B_OK ? CheckStat(info) : status;
}

status_t open_regular_file(const char* path, int* fd, off_t* size)
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;
	int opened = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
	if (opened < 0)
		return status_from_errno(errno);
	struct stat info;
	status_t status = fstat(opened, &info) == 0 ? CheckStat(info) : status_from_errno(errno);
	if (status != B_OK) {
		close(opened);
		return status;
	}
	*fd = opened;
	if (size != nullptr)
		*size = info.st_size;
	return B_OK;
}

status_t read_regular_file(const char* path, size_t limit, std::string* contents)
{
	int fd;
	off_t size;
	status_t status = open_regular_file(path, &fd, &size);
	if (status != B_OK)
		return status;
	if ((uint64)size > limit) {
		close(fd);
		return status_from_errno(EFBIG);
	}
	// One byte beyond the limit shows a file that grew meanwhile.
	std::string bytes((size_t)size + 1 <= limit ? (size_t)size + 1 : limit + 1, '\0');
	size_t have = 0;
	for (;;) {
		if (have == bytes.size()) {
			if (have > limit)
				break;
			bytes.resize(have + 65536 <= limit + 1 ? have + 65536 : limit + 1);
		}
		ssize_t got = read(fd, &bytes[have], bytes.size() - have);
		if (got < 0 && errno == EINTR)
			continue;
		if (got < 0) {
			status = status_from_errno(errno);
			break;
		}
		if (got == 0)
			break;
		have += (size_t)got;
	}
	close(fd);
	if (status == B_OK && have > limit)
		status = status_from_errno(EFBIG);
	if (status != B_OK)
		return status;
	bytes.resize(have);
	contents->swap(bytes);
	return B_OK;
}

const char* strerror_reading(status_t status)
{
	return status == B_BAD_TYPE ? "not a regular file" : strerror_status(status);
}
