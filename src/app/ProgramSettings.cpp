#include "ProgramSettings.h"

#include "UserFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

const char* const kNotificationsKey = "notifications";

std::string Trimmed(const std::string& text)
{
	size_t first = text.find_first_not_of(" \t\r");
	if (first == std::string::npos)
		return "";
	size_t last = text.find_last_not_of(" \t\r");
	return text.substr(first, last - first + 1);
}

std::vector<std::string> Lines(const std::string& text)
{
	std::vector<std::string> lines;
	std::istringstream stream(text);
	for (std::string line; std::getline(stream, line);)
		lines.push_back(line);
	return lines;
}

// The key of a "key=value" line; empty for a comment, a blank line or a line without "=".
std::string KeyOf(const std::string& line)
{
	std::string trimmed = Trimmed(line);
	size_t equals = trimmed.find('=');
	if (trimmed.empty() || trimmed[0] == '#' || equals == std::string::npos)
		return "";
	return Trimmed(trimmed.substr(0, equals));
}

// The file's text into `text` (empty when there is no file); false, with errno telling why,
// when there is one that cannot be read.
bool ReadSettings(const std::string& path, std::string* text)
{
	text->clear();
	std::ifstream file(path);
	if (!file)
		return errno == ENOENT;
	std::ostringstream content;
	content << file.rdbuf();
	*text = content.str();
	return !file.bad();
}

} // namespace

std::string ProgramSettingsPath()
{
	return UserSettingsFile("tovaris/tovaris.conf");
}

std::string SettingValue(const std::string& text, const std::string& key,
	const std::string& fallback)
{
	std::string value = fallback;
	for (const std::string& line : Lines(text)) {
		if (KeyOf(line) == key)
			value = Trimmed(line.substr(line.find('=') + 1));
	}
	return value;
}

std::string WithSetting(const std::string& text, const std::string& key, const std::string& value)
{
	std::string result;
	bool written = false;
	for (const std::string& line : Lines(text)) {
		if (KeyOf(line) != key) {
			result += line + "\n";
		} else if (!written) {
			result += key + "=" + value + "\n";
			written = true;
		}
	}
	if (!written)
		result += key + "=" + value + "\n";
	return result;
}

bool NotificationsEnabled()
{
	std::string path = ProgramSettingsPath();
	if (path.empty())
		return true;
	std::string text;
	ReadSettings(path, &text);
	return SettingValue(text, kNotificationsKey, "on") != "off";
}

int SetNotifications(bool on)
{
	std::string path = ProgramSettingsPath();
	if (path.empty()) {
		TellNoSettingsFolder();
		return 1;
	}
	if (!MakeFolderOf(path))
		return 1;
	// A file that cannot be read is not replaced: its other settings would be lost.
	std::string text;
	if (!ReadSettings(path, &text)) {
		fprintf(stderr, "tovaris: cannot read %s: %s\n", path.c_str(), strerror(errno));
		return 1;
	}
	text = WithSetting(text, kNotificationsKey, on ? "on" : "off");
	if (!WriteAtomically(path, text, 0600)) {
		fprintf(stderr, "tovaris: cannot write %s: %s\n", path.c_str(), strerror(errno));
		return 1;
	}
	printf(on ? "Tovaris tells its failures as desktop notifications while its window is away: "
				"wrote %s\n"
			  : "Tovaris no longer tells its failures as desktop notifications: wrote %s\n",
		path.c_str());
	return 0;
}
