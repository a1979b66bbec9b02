// Files a program keeps for itself beside its socket in the roster's per-user folder, where no
// other user can reach them (the program's start lock, for one).
#pragma once

#include <SupportDefs.h>

#include <string>

// The path of `signature`'s socket followed by `suffix`. B_BAD_VALUE for an empty signature or a
// null suffix; B_PERMISSION_DENIED when the folder is refused (not this user's, or open to
// others); B_NAME_TOO_LONG when the socket's own path would be too long.
status_t roster_file_path(const char* signature, const char* suffix, std::string* path);
// The per-user folder itself, with the statuses above. `*path` names it also when it is refused,
// for the message that says so.
status_t roster_folder_path(std::string* path);
