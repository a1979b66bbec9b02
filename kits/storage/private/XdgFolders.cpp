#include "XdgFolders.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace BPrivate {

std::string UserHomeFolder()
{
	const char* home = getenv("HOME");
	if (home != nullptr && home[0] == '/')
		return home;
	struct passwd* account = getpwuid(getuid());
	if (account != nullptr && account->pw_dir != nullptr && account->pw_dir[0] == '/')
		return account->pw_dir;
	return std::string();
}

std::string UserBaseFolder(const char* variable, const char* fallback)
{
	const char* value = getenv(variable);
	if (value != nullptr && value[0] == '/')
		return value;
	std::string home = UserHomeFolder();
	if (home.empty())
		return home;
	return home + "/" + fallback;
}

} // namespace BPrivate
