#include "FindDirectory.h"

#include "Directory.h"
#include "Path.h"
#include "private/XdgFolders.h"

#include <string>

status_t find_directory(directory_which which, BPath* path, bool createIt, BVolume* volume)
{
	if (path == nullptr)
		return B_BAD_VALUE;

	std::string folder;
	switch (which) {
		case B_USER_SETTINGS_DIRECTORY:
			folder = BPrivate::UserBaseFolder("XDG_CONFIG_HOME", ".config");
			break;
		case B_USER_DATA_DIRECTORY:
			folder = BPrivate::UserBaseFolder("XDG_DATA_HOME", ".local/share");
			break;
		case B_USER_VAR_DIRECTORY:
			folder = BPrivate::UserBaseFolder("XDG_STATE_HOME", ".local/state");
			break;
		default:
			return B_BAD_VALUE;
	}
	if (folder.empty())
		return B_ENTRY_NOT_FOUND;

	if (createIt) {
		status_t status = create_directory(folder.c_str(), 0700);
		if (status != B_OK)
			return status;
	}
	return path->SetTo(folder.c_str());
}
