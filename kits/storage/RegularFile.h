// Reading files that another hand may have put in place of the expected one: a FIFO (a read waits
// for a writer for ever), a device such as /dev/zero (a read never ends), or a sparse file far
// larger than what it holds. Only regular files are read, and never more than a bound.
#pragma once

#include <SupportDefs.h>

#include <string>
#include <sys/types.h>

class BNode;

// B_OK when `node` is open on a regular file; B_IS_A_DIRECTORY for a folder, B_BAD_TYPE for
// anything else (a FIFO, a device, a socket), the node's own status when it is not open.
status_t check_regular_file(const BNode& node);

// Opens `path` for reading (close-on-exec, and non-blocking, so that opening a FIFO cannot
// wait) and keeps it open only when it is a regular file, with the codes of check_regular_file.
// `*size` (when not null) is then its size.
status_t open_regular_file(const char* path, int* fd, off_t* size);

// The whole of the regular file `path`. A file larger than `limit` bytes is refused as too
// large (EFBIG, "File too large") without a byte being read, also one that grows past the limit
// while it is read.
status_t read_regular_file(const char* path, size_t limit, std::string* contents);

// The words for a failure of the calls above, for messages: "not a regular file" for B_BAD_TYPE,
// else what strerror_status says.
const char* strerror_reading(status_t status);
