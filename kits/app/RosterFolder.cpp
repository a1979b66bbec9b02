/*
 * Maps a signature to a Unix socket path inside a folder that belongs to this user alone, and
 * connects to or probes such sockets. Each lookup creates the folder if needed and checks it
 * again, so a socket path is composed only once that check has passed. The listening tests are a
 * plain connect whose descriptor is closed at once.
 */
#include "RosterFolder.h"

#include <RosterFile.h>

#include <Errors.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace BPrivate {

status_t roster_folder(std::string* path)
{
	const char* runtime = getenv("XDG_RUNTIME_DIR");
	std::string folder;
	if (runtime != nullptr && runtime[0] == '/')
		folder = std::string(runtime) + "/tovaris";
	else {
		const char* temporary = getenv("TMPDIR");
		if (temporary == nullptr || temporary[0] != '/')
			temporary = "/tmp";
		// The user id keeps users apart in a shared directory: uid 1000 without either variable
		// gets /tmp/tovaris-1000.
		folder = std::string(temporary) + "/tovaris-" + std::to_string(geteuid());
	}
	*path = folder;
	if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
		return status_from_errno(errno);
	struct stat info;
	// A folder that already existed passes mkdir as EEXIST, so its owner and mode are tested here.
	// lstat does not follow a symbolic link, which therefore fails S_ISDIR.
	if (lstat(folder.c_str(), &info) != 0)
		return status_from_errno(errno);
	if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 077) != 0)
		return B_PERMISSION_DENIED;
	return B_OK;
}

status_t roster_socket_path(const char* signature, std::string* path)
{
	if (signature == nullptr || signature[0] == '\0')
		return B_BAD_VALUE;
	std::string folder;
	if (status_t status = roster_folder(&folder); status != B_OK)
		return status;
	std::string name;
	for (const char* c = signature; *c != '\0'; c++) {
		unsigned char byte = (unsigned char)tolower((unsigned char)*c);
		if (isalnum(byte) || strchr(".+_-", byte) != nullptr)
			name += (char)byte;
		else {
			// Three characters and the null. The slash of "application/x-Foo" becomes %2f, giving
			// application%2fx-foo, one name within the folder; a percent sign is itself escaped,
			// to %25.
			char escaped[4];
			snprintf(escaped, sizeof(escaped), "%%%02x", byte);
			name += escaped;
		}
	}
	*path = folder + "/" + name;
	// A path as long as sun_path would leave no room for its null.
	if (path->size() >= sizeof(sockaddr_un::sun_path))
		return B_NAME_TOO_LONG;
	return B_OK;
}

} // namespace BPrivate

status_t roster_file_path(const char* signature, const char* suffix, std::string* path)
{
	if (suffix == nullptr)
		return B_BAD_VALUE;
	// The suffix comes after the length check, since only the socket's own path must fit a socket
	// address.
	if (status_t status = BPrivate::roster_socket_path(signature, path); status != B_OK)
		return status;
	*path += suffix;
	return B_OK;
}

status_t roster_folder_path(std::string* path)
{
	return BPrivate::roster_folder(path);
}

namespace BPrivate {

bool roster_is_listening(const char* signature)
{
	std::string path;
	return roster_socket_path(signature, &path) == B_OK && roster_has_listener(path);
}

bool roster_peer_allowed(int fd)
{
	ucred credentials{};
	socklen_t length = sizeof(credentials);
	if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
		|| length != sizeof(credentials))
		return false;
	return credentials.uid == geteuid();
}

// The caller owns the returned non-blocking descriptor. `*error` is set only when the result is
// -1.
int roster_connect(const std::string& path, int* error)
{
	sockaddr_un address{};
	address.sun_family = AF_UNIX;
	if (path.size() >= sizeof(address.sun_path)) {
		*error = ENAMETOOLONG;
		return -1;
	}
	memcpy(address.sun_path, path.c_str(), path.size() + 1);
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	if (fd < 0) {
		*error = errno;
		return -1;
	}
	int result;
	do
		result = connect(fd, (const sockaddr*)&address, sizeof(address));
	while (result < 0 && errno == EINTR);
	if (result < 0) {
		*error = errno;
		close(fd);
		return -1;
	}
	return fd;
}

bool roster_has_listener(const std::string& path)
{
	int error = 0;
	int fd = roster_connect(path, &error);
	if (fd >= 0)
		close(fd);
	// EAGAIN means that the backlog is full, so somebody is listening though slow to accept.
	return fd >= 0 || error == EAGAIN;
}

} // namespace BPrivate
