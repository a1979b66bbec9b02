// The application directory: the folder that holds the program's executable, without a trailing
// "/". A heap string set once at start-up, null while the executable's path is not known.
// Beside its Configurations and Settings, each user has folders of the same names of their own
// ($XDG_DATA_HOME/tovaris), since an installed application folder is often not theirs to write.
#pragma once

#include <string>
#include <vector>

extern char* AppDir;

// Replaces AppDir with a copy of `path`; null forgets it. Start-up sets it from the executable's
// path, tests from a folder of their own.
void SetAppDir(const char* path);

// The folder `leaf` inside the application directory ("%s/Configurations"), or "." while no
// application directory is known. Built whole: a long directory is never cut to another path.
std::string AppFolder(const char* leaf);

// The user's own folder `leaf`: $XDG_DATA_HOME/tovaris/<leaf>, else
// ~/.local/share/tovaris/<leaf>; "" when there is no home to put it in. Not created here.
std::string UserFolder(const char* leaf);

// The folders listed for `leaf`, the user's first: a file there hides one of the same name in
// the application folder.
std::vector<std::string> ListedFolders(const char* leaf);

// Creates the user's folder `leaf` (and any missing folder above it) when it is missing; its
// path, or "" when it cannot be had.
std::string MakeUserFolder(const char* leaf);

// One file of the merged listing.
struct ListedFile {
	std::string path;
	// The name as the lists show it: the leaf without its extension.
	std::string name;
};

// The entries of `folders` whose names end in "." and `extension` (compared without regard to
// case), links followed and dangling ones skipped; a name found in an earlier folder hides the
// same name in a later one. Sorted by NameLess. A folder that cannot be opened adds nothing.
std::vector<ListedFile> ListFiles(const std::vector<std::string>& folders, const char* extension);

// Names as people read them: case and accents do not count, runs of digits compare by value
// ("Track 2" before "Track 10"). Names equal that way keep a fixed order by their bytes.
bool NameLess(const std::string& a, const std::string& b);
