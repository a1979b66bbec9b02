// Desktop entries and mimeapps.list, as the XDG desktop-entry and MIME-applications rules
// describe them, read only as far as launching by MIME type needs.
#include "DesktopEntryPrivate.h"

#include <RegularFile.h>
#include <XdgFolders.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace BPrivate {

namespace {

enum {
	// Far beyond any real desktop entry or mimeapps.list; a larger file is not one, and is
	// skipped unread.
	kMaxKeyFileSize = 1 << 20,
	// A longer line is no key of interest; it is passed over.
	kMaxKeyFileLine = 64 << 10,
	// The lookup of desktop file ids needs no deeper folders than this.
	kMaxFolderDepth = 8,
};

std::string Lower(std::string text)
{
	for (char& c : text)
		c = (char)tolower((unsigned char)c);
	return text;
}

std::string Trim(const std::string& text)
{
	size_t start = text.find_first_not_of(" \t\r");
	if (start == std::string::npos)
		return "";
	size_t end = text.find_last_not_of(" \t\r");
	return text.substr(start, end - start + 1);
}

std::vector<std::string> SplitList(const std::string& value, char separator)
{
	std::vector<std::string> items;
	size_t start = 0;
	while (start <= value.size()) {
		size_t end = value.find(separator, start);
		if (end == std::string::npos)
			end = value.size();
		std::string item = Trim(value.substr(start, end - start));
		if (!item.empty())
			items.push_back(item);
		start = end + 1;
	}
	return items;
}

std::vector<std::string> SystemFolders(const char* variable, const char* fallback)
{
	const char* value = getenv(variable);
	std::vector<std::string> folders;
	const char* list = value != nullptr && value[0] != '\0' ? value : fallback;
	for (const std::string& folder : SplitList(list, ':')) {
		if (folder[0] == '/')
			folders.push_back(folder);
	}
	return folders;
}

} // namespace

// Without a home folder there is no user folder to read, rather than one at the root.
std::vector<std::string> desktop_application_folders()
{
	std::vector<std::string> folders;
	if (std::string data = UserBaseFolder("XDG_DATA_HOME", ".local/share"); !data.empty())
		folders.push_back(data + "/applications");
	for (const std::string& folder : SystemFolders("XDG_DATA_DIRS", "/usr/local/share:/usr/share"))
		folders.push_back(folder + "/applications");
	return folders;
}

namespace {

// The groups of a key file: group name -> key -> value. Localised keys are kept as written.
typedef std::map<std::string, std::map<std::string, std::string>> KeyFile;

bool ParseKeyFile(const std::string& text, KeyFile* file)
{
	std::string group;
	size_t start = 0;
	while (start < text.size()) {
		size_t end = text.find('\n', start);
		if (end == std::string::npos)
			end = text.size();
		size_t length = end - start;
		std::string line = length <= kMaxKeyFileLine ? Trim(text.substr(start, length)) : "";
		start = end + 1;
		if (line.empty() || line[0] == '#')
			continue;
		if (line.front() == '[' && line.back() == ']') {
			group = line.substr(1, line.size() - 2);
			continue;
		}
		size_t equals = line.find('=');
		if (equals == std::string::npos || group.empty())
			continue;
		std::string key = Trim(line.substr(0, equals));
		// The first of a repeated key counts.
		(*file)[group].emplace(key, Trim(line.substr(equals + 1)));
	}
	return true;
}

// Only a regular file is read: a FIFO in its place would block the caller (the main window's
// thread, in the program) and a device like /dev/zero would never end.
bool ReadKeyFile(const std::string& path, KeyFile* file)
{
	std::string text;
	if (read_regular_file(path.c_str(), kMaxKeyFileSize, &text) != B_OK)
		return false;
	return ParseKeyFile(text, file);
}

struct Entry {
	std::string path;
	std::string exec;
	bool terminal = false;
	std::vector<std::string> types;
};

bool ReadEntry(const std::string& path, Entry* entry)
{
	KeyFile file;
	if (!ReadKeyFile(path, &file))
		return false;
	auto& keys = file["Desktop Entry"];
	if (keys["Type"] != "Application" || keys["Hidden"] == "true" || keys["Exec"].empty())
		return false;
	entry->path = path;
	entry->exec = keys["Exec"];
	entry->terminal = keys["Terminal"] == "true";
	entry->types.clear();
	for (const std::string& type : SplitList(keys["MimeType"], ';'))
		entry->types.push_back(Lower(type));
	return true;
}

// The folders already walked, by device and inode: links may lead back into a folder ("ln -s .
// x") or from one applications folder into another.
typedef std::set<std::pair<dev_t, ino_t>> VisitedFolders;

// Desktop file ids (the path below an applications folder, "/" written as "-") to files; the
// more important folder wins an id. Each folder is walked once, to a bounded depth.
void CollectEntries(const std::string& folder, const std::string& prefix, int depth,
	VisitedFolders* visited, std::map<std::string, std::string>* ids)
{
	int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
	if (fd < 0)
		return;
	struct stat self;
	if (fstat(fd, &self) != 0 || !visited->emplace(self.st_dev, self.st_ino).second) {
		close(fd);
		return;
	}
	DIR* directory = fdopendir(fd);
	if (directory == nullptr) {
		close(fd);
		return;
	}
	std::vector<std::string> names;
	while (dirent* item = readdir(directory)) {
		std::string name = item->d_name;
		if (name != "." && name != "..")
			names.push_back(name);
	}
	closedir(directory);
	std::sort(names.begin(), names.end());
	for (const std::string& name : names) {
		std::string path = folder + "/" + name;
		struct stat info;
		if (stat(path.c_str(), &info) != 0)
			continue;
		if (S_ISDIR(info.st_mode)) {
			if (depth < kMaxFolderDepth)
				CollectEntries(path, prefix + name + "-", depth + 1, visited, ids);
		} else if (S_ISREG(info.st_mode) && name.size() > 8
			&& name.compare(name.size() - 8, 8, ".desktop") == 0) {
			ids->emplace(prefix + name, path);
		}
	}
}

std::vector<std::string> MimeAppsLists()
{
	std::vector<std::string> lists;
	if (std::string config = UserBaseFolder("XDG_CONFIG_HOME", ".config"); !config.empty())
		lists.push_back(config + "/mimeapps.list");
	for (const std::string& folder : SystemFolders("XDG_CONFIG_DIRS", "/etc/xdg"))
		lists.push_back(folder + "/mimeapps.list");
	for (const std::string& folder : desktop_application_folders())
		lists.push_back(folder + "/mimeapps.list");
	return lists;
}

bool HasType(const Entry& entry, const std::string& type)
{
	return std::find(entry.types.begin(), entry.types.end(), type) != entry.types.end();
}

} // namespace

status_t find_desktop_entry(const char* signature, std::string* path, std::string* exec,
	bool* terminal)
{
	if (signature == nullptr || signature[0] == '\0')
		return B_BAD_VALUE;
	std::string type = Lower(signature);
	std::vector<std::string> folders = desktop_application_folders();
	std::map<std::string, std::string> ids;
	VisitedFolders visited;
	for (const std::string& folder : folders)
		CollectEntries(folder, "", 0, &visited, &ids);

	Entry entry;
	for (const std::string& list : MimeAppsLists()) {
		KeyFile file;
		if (!ReadKeyFile(list, &file))
			continue;
		for (const auto& [key, value] : file["Default Applications"]) {
			if (Lower(key) != type)
				continue;
			for (const std::string& id : SplitList(value, ';')) {
				auto found = ids.find(id);
				if (found != ids.end() && ReadEntry(found->second, &entry)) {
					*path = entry.path;
					*exec = entry.exec;
					if (terminal != nullptr)
						*terminal = entry.terminal;
					return B_OK;
				}
			}
		}
	}

	// No default: the first entry that lists the type, by folder and then by name.
	for (const std::string& folder : folders) {
		std::vector<std::pair<std::string, std::string>> inFolder;
		for (const auto& [id, file] : ids) {
			if (file.compare(0, folder.size() + 1, folder + "/") == 0)
				inFolder.emplace_back(id, file);
		}
		for (const auto& [id, file] : inFolder) {
			if (ReadEntry(file, &entry) && HasType(entry, type)) {
				*path = entry.path;
				*exec = entry.exec;
				if (terminal != nullptr)
					*terminal = entry.terminal;
				return B_OK;
			}
		}
	}
	return B_ENTRY_NOT_FOUND;
}

status_t split_exec(const std::string& exec, std::vector<std::string>* arguments)
{
	// The value is a string first: its escapes are undone before the command is split.
	std::string value;
	for (size_t i = 0; i < exec.size(); i++) {
		if (exec[i] != '\\' || i + 1 == exec.size()) {
			value += exec[i];
			continue;
		}
		char next = exec[++i];
		switch (next) {
			case 's':
				value += ' ';
				break;
			case 'n':
				value += '\n';
				break;
			case 't':
				value += '\t';
				break;
			case 'r':
				value += '\r';
				break;
			case '\\':
				value += '\\';
				break;
			default:
				value += '\\';
				value += next;
				break;
		}
	}

	arguments->clear();
	std::string current;
	bool inWord = false, quoted = false, onlyFieldCodes = true;
	auto endWord = [&] {
		if (inWord && !(onlyFieldCodes && current.empty()))
			arguments->push_back(current);
		current.clear();
		inWord = false;
		onlyFieldCodes = true;
	};
	for (size_t i = 0; i < value.size(); i++) {
		char c = value[i];
		if (quoted) {
			if (c == '"') {
				quoted = false;
				continue;
			}
			if (c == '\\' && i + 1 < value.size() && strchr("\"`$\\", value[i + 1]) != nullptr)
				c = value[++i];
			else if (c == '%' && i + 1 < value.size()) {
				if (value[++i] == '%')
					current += '%';
				continue;
			}
			current += c;
			continue;
		}
		if (c == ' ' || c == '\t' || c == '\n') {
			endWord();
			continue;
		}
		inWord = true;
		if (c == '"') {
			quoted = true;
			onlyFieldCodes = false;
			continue;
		}
		if (c == '%' && i + 1 < value.size()) {
			if (value[++i] == '%') {
				current += '%';
				onlyFieldCodes = false;
			}
			continue;
		}
		current += c;
		onlyFieldCodes = false;
	}
	if (quoted)
		return B_BAD_VALUE;
	endWord();
	return arguments->empty() ? B_BAD_VALUE : B_OK;
}

} // namespace BPrivate
