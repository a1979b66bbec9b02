#include "ProgramSettings.h"

#include "UserFiles.h"

#include <RegularFile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char* const kNotificationsKey = "notifications";
// Far more than a few preferences take.
const size_t kMaxSettingsSize = 1 << 20;

std::string Trimmed(const std::string& text)
{
	size_t first = text.find_first_not_of(" \t\r");
	if (first == std::string::npos)
		return "";
	size_t last = text.find_last_not_of(" \t\r");
	return text.substr(first, last - first + 1);
}

// Without a stream, whose locale would be made at start only for this.
std::vector<std::string> Lines(const std::string& text)
{
	std::vector<std::string> lines;
	for (size_t start = 0; start < text.size();) {
		size_t end = std::min(text.find('\n', start), text.size());
		lines.push_back(text.substr(start, end - start));
		start = end + 1;
	}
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

// The file's text into `text` (empty when there is no file); why not, when there is one that
// cannot be read.
status_t ReadSettings(const std::string& path, std::string* text)
{
	text->clear();
	status_t status = read_regular_file(path.c_str(), kMaxSettingsSize, text);
	return status == B_ENTRY_NOT_FOUND ? B_OK : status;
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
	if (status_t status = ReadSettings(path, &text); status != B_OK) {
		fprintf(stderr, "tovaris: cannot read %s: %s\n", path.c_str(), strerror_reading(status));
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
