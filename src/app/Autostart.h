// Starting at login: the XDG autostart entry of the program, written or removed for the user.
#pragma once

#include <string>

// The entry's path: "autostart/tovaris.desktop" in the user settings folder ($XDG_CONFIG_HOME,
// else ~/.config); empty when that folder is not known.
std::string AutostartEntryPath();

// The entry's text: the program at `executable`, an absolute path, started minimized. The path is
// quoted and escaped as the desktop-entry rules want, so any path stays one argument.
std::string AutostartEntry(const std::string& executable);

// Writes the entry for the running executable (atomically: a start at login sees the old entry
// or the new one, never a part), or removes it. Says what was done on standard output and
// returns 0; says why not on standard error and returns 1.
int SetAutostart(bool on);
