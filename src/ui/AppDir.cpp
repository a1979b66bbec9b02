#include "AppDir.h"

#include <cstdlib>
#include <cstring>

char* AppDir = nullptr;

void SetAppDir(const char* path)
{
	free(AppDir);
	AppDir = path != nullptr ? strdup(path) : nullptr;
}

std::string AppFolder(const char* leaf)
{
	if (AppDir == nullptr)
		return ".";
	return std::string(AppDir) + "/" + leaf;
}
