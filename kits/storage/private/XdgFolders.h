// The user's base folders of the XDG Base Directory rules, for the kits that look up settings,
// data and desktop entries.
#pragma once

#include <string>

namespace BPrivate {

// $HOME when it is an absolute path, else the home folder the password database gives the
// account; empty when neither names one.
std::string UserHomeFolder();

// The user base folder that `variable` (XDG_CONFIG_HOME, XDG_DATA_HOME) names when it is an
// absolute path, as the rules ignore a relative one; else `fallback` (".config",
// ".local/share") in the home folder. Empty when there is no home folder to fall back on.
std::string UserBaseFolder(const char* variable, const char* fallback);

} // namespace BPrivate
