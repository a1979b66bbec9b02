// The application directory: the folder that holds the program's executable, without a trailing
// "/". A heap string set once at start-up, null while the executable's path is not known.
#pragma once

#include <string>

extern char* AppDir;

// Replaces AppDir with a copy of `path`; null forgets it. Start-up sets it from the executable's
// path, tests from a folder of their own.
void SetAppDir(const char* path);

// The folder `leaf` inside the application directory ("%s/Configurations"), or "." while no
// application directory is known. Built whole: a long directory is never cut to another path.
std::string AppFolder(const char* leaf);
