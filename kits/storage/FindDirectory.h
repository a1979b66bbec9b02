// Well-known folders, as the platform names them.
#pragma once

#include <SupportDefs.h>

class BPath;
class BVolume;

enum directory_which {
	// $XDG_CONFIG_HOME when it is set to an absolute path, else ~/.config.
	B_USER_SETTINGS_DIRECTORY = 3010,
	// $XDG_DATA_HOME when it is set to an absolute path, else ~/.local/share.
	B_USER_DATA_DIRECTORY = 3012,
	// $XDG_STATE_HOME when it is set to an absolute path, else ~/.local/state: what a program
	// keeps between runs that is neither a setting nor a document.
	B_USER_VAR_DIRECTORY = 3017,
};

// With `createIt`, the folder and any missing folder above it are created (mode 0700, as a
// folder of a user's settings should be). The volume is ignored: there is one file system tree.
status_t find_directory(directory_which which, BPath* path, bool createIt = false,
	BVolume* volume = nullptr);
