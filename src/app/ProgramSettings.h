// The program's own preferences, kept between starts in "tovaris/tovaris.conf" in the user
// settings folder ($XDG_CONFIG_HOME, else ~/.config): one "key=value" a line, "#" starting a
// comment. Lines it does not know are kept as they are when it writes.
#pragma once

#include <string>

// The file's path; empty when the settings folder is not known.
std::string ProgramSettingsPath();

// The value of `key` in `text`, the file's content; `fallback` when it has none. Blanks around
// keys and values do not count; the last line of a key wins.
std::string SettingValue(const std::string& text, const std::string& key,
	const std::string& fallback);
// `text` with `key` set to `value`: its lines of that key replaced by one, else the line added.
std::string WithSetting(const std::string& text, const std::string& key, const std::string& value);

// Whether failures are told as desktop notifications while the main window is away: on unless
// the file says "notifications=off".
bool NotificationsEnabled();
// Writes the choice for later starts. Says what was done on standard output and returns 0; says
// why not on standard error and returns 1.
int SetNotifications(bool on);
