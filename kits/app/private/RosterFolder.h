// The per-user folder that holds every application's socket, and the sockets in it.
#pragma once

#include <SupportDefs.h>

#include <string>

namespace BPrivate {

// The folder that holds every application's socket: "$XDG_RUNTIME_DIR/tovaris" when that variable
// names an absolute folder, else "tovaris-UID" in $TMPDIR or /tmp. It is created 0700 when
// missing; a folder that is not a real folder, is owned by another user or is open to others is
// refused with B_PERMISSION_DENIED, because whoever controls it could stand in for any program.
// `*path` names the folder also when it is refused, for the message that says so.
status_t roster_folder(std::string* path);
// The socket of `signature` in that folder. Signatures are MIME types, so they are compared
// without regard to case: the name is the signature in lower case, with every byte outside
// [a-z0-9.+_-] written as %XX.
status_t roster_socket_path(const char* signature, std::string* path);
// True when a program listens on the socket of `signature`.
bool roster_is_listening(const char* signature);
// True when the peer on the connected Unix socket `fd` runs as this process's user.
bool roster_peer_allowed(int fd);
// A non-blocking socket connected to the socket at `path`; -1 with the errno in `*error` when
// it cannot be, EAGAIN meaning a live listener with a full backlog.
int roster_connect(const std::string& path, int* error);
// True when a program listens on the socket at `path`, its backlog full or not.
bool roster_has_listener(const std::string& path);

} // namespace BPrivate
