#include "AppDir.h"

#include <Directory.h>
#include <Entry.h>
#include <FindDirectory.h>
#include <Path.h>

#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <strings.h>
#include <sys/stat.h>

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

std::string UserFolder(const char* leaf)
{
	BPath data;
	if (find_directory(B_USER_DATA_DIRECTORY, &data, false) != B_OK || data.Path() == nullptr)
		return std::string();
	return std::string(data.Path()) + "/tovaris/" + leaf;
}

std::vector<std::string> ListedFolders(const char* leaf)
{
	std::vector<std::string> folders;
	std::string user = UserFolder(leaf);
	if (!user.empty())
		folders.push_back(user);
	folders.push_back(AppFolder(leaf));
	return folders;
}

std::string MakeUserFolder(const char* leaf)
{
	std::string folder = UserFolder(leaf);
	if (folder.empty() || create_directory(folder.c_str(), 0755) != B_OK)
		return std::string();
	return folder;
}

std::vector<ListedFile> ListFiles(const std::vector<std::string>& folders, const char* extension)
{
	std::vector<ListedFile> files;
	std::set<std::string> names;
	size_t extensionLength = strlen(extension) + 1;
	for (const std::string& folder : folders) {
		BDirectory directory(folder.c_str());
		entry_ref ref;
		while (directory.InitCheck() == B_OK && directory.GetNextRef(&ref) == B_OK) {
			BPath path;
			if (BEntry(&ref, true).GetPath(&path) != B_OK || path.Path() == nullptr)
				continue;
			// The kit's traversing BEntry accepts a link that leads nowhere; such an entry is
			// skipped.
			struct stat info;
			if (stat(path.Path(), &info) != 0)
				continue;
			const char* dot = strrchr(path.Path(), '.');
			if (dot == nullptr || strcasecmp(dot + 1, extension) != 0)
				continue;
			std::string leaf = ref.name;
			// A name no longer than an extension (".zepc" itself) is shown whole.
			std::string name = leaf.size() > extensionLength
				? leaf.substr(0, leaf.size() - extensionLength)
				: leaf;
			if (names.insert(name).second)
				files.push_back({path.Path(), name});
		}
	}
	std::stable_sort(files.begin(), files.end(),
		[](const ListedFile& a, const ListedFile& b) { return NameLess(a.name, b.name); });
	return files;
}

namespace {

// A name as it is read: case folded, accents dropped (decomposed, then without the combining marks).
std::u32string ReadingKey(const std::string& name)
{
	std::unique_ptr<gchar, decltype(&g_free)> valid(
		g_utf8_make_valid(name.data(), static_cast<gssize>(name.size())), g_free);
	std::unique_ptr<gchar, decltype(&g_free)> folded(g_utf8_casefold(valid.get(), -1), g_free);
	std::unique_ptr<gchar, decltype(&g_free)> decomposed(
		g_utf8_normalize(folded.get(), -1, G_NORMALIZE_NFKD), g_free);
	std::u32string key;
	for (const gchar* p = decomposed.get(); *p != '\0'; p = g_utf8_next_char(p)) {
		const gunichar c = g_utf8_get_char(p);
		switch (g_unichar_type(c)) {
			case G_UNICODE_NON_SPACING_MARK:
			case G_UNICODE_SPACING_MARK:
			case G_UNICODE_ENCLOSING_MARK:
				break;
			default:
				key.push_back(c);
		}
	}
	return key;
}

// Below zero, zero or above zero as a reads before, like or after b; a run of digits goes by its
// value, so "9" comes before "10" and "007" reads like "7".
int CompareKeys(const std::u32string& a, const std::u32string& b)
{
	size_t i = 0, j = 0;
	while (i < a.size() && j < b.size()) {
		if (g_unichar_digit_value(a[i]) >= 0 && g_unichar_digit_value(b[j]) >= 0) {
			auto digits = [](const std::u32string& s, size_t& at) {
				while (at < s.size() && g_unichar_digit_value(s[at]) == 0)
					at++;
				std::string value;
				for (; at < s.size() && g_unichar_digit_value(s[at]) >= 0; at++)
					value.push_back(static_cast<char>('0' + g_unichar_digit_value(s[at])));
				return value;
			};
			const std::string x = digits(a, i), y = digits(b, j);
			if (x.size() != y.size())
				return x.size() < y.size() ? -1 : 1;
			if (int order = x.compare(y))
				return order;
			continue;
		}
		// A digit of any script stands where the ASCII digits do, as its run does against
		// another run; by its own code point it would order against letters unlike its value.
		auto at = [](char32_t c) {
			int digit = g_unichar_digit_value(c);
			return digit >= 0 ? U'0' + digit : c;
		};
		if (at(a[i]) != at(b[j]))
			return at(a[i]) < at(b[j]) ? -1 : 1;
		i++;
		j++;
	}
	return (i < a.size()) - (j < b.size());
}

} // namespace

bool NameLess(const std::string& a, const std::string& b)
{
	if (int order = CompareKeys(ReadingKey(a), ReadingKey(b)))
		return order < 0;
	return a < b;
}
