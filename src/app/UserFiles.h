// The files the program keeps in the user settings folder ($XDG_CONFIG_HOME, else ~/.config):
// where they are, their folders made, and each replaced whole, so that a reader sees the old
// text or the new one, never a part.
#pragma once

#include <string>
#include <sys/types.h>

// `leaf` ("autostart/tovaris.desktop") in the user settings folder; empty when that folder is
// not known.
std::string UserSettingsFile(const char* leaf);
// For a command that finds UserSettingsFile empty: why, on standard error.
void TellNoSettingsFolder();
// Makes the folder of `path` where it is missing, the user's alone as settings folders are;
// false, with why on standard error, when it cannot be made.
bool MakeFolderOf(const std::string& path);

// `text` into `path` with permissions `mode`, through a temporary file beside it and a rename
// (made durable with the folder); false, with errno telling why, when it could not be done.
bool WriteAtomically(const std::string& path, const std::string& text, mode_t mode);
