#include "FindDirectory.h"

#include "Directory.h"
#include "Path.h"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace {

// $HOME, or the home folder of the account when it is unset or empty.
std::string HomeFolder()
{
	const char* home = getenv("HOME");
	if (home != nullptr && home[0] == '/')
		return home;
	struct passwd* account = getpwuid(getuid());
	if (account != nullptr && account->pw_dir != nullptr && account->pw_dir[0] == '/')
		return account->pw_dir;
	return std::string();
}

} // namespace

status_t find_directory(directory_which which, BPath* path, bool createIt, BVolume* volume)
{
	if (path == nullptr)
		return B_BAD_VALUE;

	std::string folder;
	const char* variable = nullptr;
	const char* fallback = nullptr;
	switch (which) {
		case B_USER_SETTINGS_DIRECTORY:
			variable = "XDG_CONFIG_HOME";
			fallback = "/.config";
			break;
		case B_USER_DATA_DIRECTORY:
			variable = "XDG_DATA_HOME";
			fallback = "/.local/share";
			break;
		default:
			return B_BAD_VALUE;
	}
	// XDG rules say a relative value is ignored.
	const char* value = getenv(variable);
	if (value != nullptr && value[0] == '/') {
		folder = value;
	} else {
		std::string home = HomeFolder();
		if (home.empty())
			return B_ENTRY_NOT_FOUND;
		folder = home + fallback;
	}

	if (createIt) {
		status_t status = create_directory(folder.c_str(), 0700);
		if (status != B_OK)
			return status;
	}
	return path->SetTo(folder.c_str());
}
