// Path helpers shared by the classes of the Storage Kit, in its private folder: only the kit's own
// sources include it.
#pragma once

#include <SupportDefs.h>

#include <string>

namespace BPrivate {

// Makes `path` absolute (relative to the working folder) and removes ".", ".." and repeated or
// trailing slashes by looking at the text alone. Empty for a null or empty path.
std::string NormalizePath(const char* path);

// Splits an absolute, normalised path into its folder and its leaf. The root splits into "/" and
// ".", the way the platform names the root entry.
void SplitPath(const std::string& path, std::string* directory, std::string* leaf);

// The folder part with symbolic links resolved; the folder must exist.
status_t ResolveDirectory(const std::string& directory, std::string* resolved);

// `leaf` joined to `directory`, with the root's "." leaf standing for the root itself.
std::string JoinPath(const std::string& directory, const std::string& leaf);

} // namespace BPrivate
