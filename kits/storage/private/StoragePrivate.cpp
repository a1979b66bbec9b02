#include "StoragePrivate.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace BPrivate {

std::string NormalizePath(const char* path)
{
	if (path == nullptr || path[0] == '\0')
		return std::string();

	std::string full;
	if (path[0] != '/') {
		char cwd[PATH_MAX];
		if (getcwd(cwd, sizeof(cwd)) == nullptr)
			return std::string();
		full = cwd;
		full += '/';
	}
	full += path;

	std::vector<std::string> parts;
	size_t start = 0;
	while (start <= full.size()) {
		size_t end = full.find('/', start);
		if (end == std::string::npos)
			end = full.size();
		std::string part = full.substr(start, end - start);
		if (part == "..") {
			if (!parts.empty())
				parts.pop_back();
		} else if (!part.empty() && part != ".") {
			parts.push_back(part);
		}
		start = end + 1;
	}

	std::string result;
	for (const std::string& part : parts) {
		result += '/';
		result += part;
	}
	return result.empty() ? std::string("/") : result;
}

void SplitPath(const std::string& path, std::string* directory, std::string* leaf)
{
	if (path == "/") {
		*directory = "/";
		*leaf = ".";
		return;
	}
	size_t slash = path.rfind('/');
	*directory = slash == 0 ? std::string("/") : path.substr(0, slash);
	*leaf = path.substr(slash + 1);
}

status_t ResolveDirectory(const std::string& directory, std::string* resolved)
{
	char buffer[PATH_MAX];
	if (realpath(directory.c_str(), buffer) == nullptr)
		return status_from_errno(errno);
	struct stat info;
	if (stat(buffer, &info) != 0)
		return status_from_errno(errno);
	if (!S_ISDIR(info.st_mode))
		return B_NOT_A_DIRECTORY;
	*resolved = buffer;
	return B_OK;
}

std::string JoinPath(const std::string& directory, const std::string& leaf)
{
	if (leaf == ".")
		return directory;
	if (directory == "/")
		return "/" + leaf;
	return directory + "/" + leaf;
}

} // namespace BPrivate
