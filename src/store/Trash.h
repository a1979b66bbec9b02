// Deleting a file into the desktop's trash, laid out as freedesktop.org's Trash standard
// says, so that a file manager can put it back.
#pragma once

#include <SupportDefs.h>

#include <string>

// Moves the file at the absolute `path` into the trash of its file system: the home trash
// ($XDG_DATA_HOME/Trash) when that is on the same one, else the file system's own
// ($topdir/.Trash/$uid where an administrator made $topdir/.Trash, else $topdir/.Trash-$uid).
// The .trashinfo (original path, deletion date) is written first, then the file moved; a name the
// trash holds already gets a number. `trashedAs` (may be null) receives its path in the trash.
// B_OK; B_ENTRY_NOT_FOUND when there is no such file; B_PERMISSION_DENIED when its folder cannot
// be changed (the file can neither be trashed nor removed); B_NOT_ALLOWED when no trash can take
// it, so that the caller may offer to remove it for good.
status_t MoveToTrash(const char* path, std::string* trashedAs = nullptr);
