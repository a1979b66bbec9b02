#include "AppDir.h"

#include <Directory.h>
#include <Entry.h>
#include <FindDirectory.h>
#include <Path.h>

#include <unicode/coll.h>
#include <unicode/locid.h>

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

// The root locale's order at its first strength (letters only, neither case nor accents), with
// numbers by value. Made once: a collator is costly to open and safe to share for comparing.
const icu::Collator* NameCollator()
{
	static const std::unique_ptr<icu::Collator> collator = [] {
		UErrorCode status = U_ZERO_ERROR;
		std::unique_ptr<icu::Collator> made(
			icu::Collator::createInstance(icu::Locale::getRoot(), status));
		if (U_FAILURE(status))
			return std::unique_ptr<icu::Collator>();
		made->setStrength(icu::Collator::PRIMARY);
		made->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
		return U_FAILURE(status) ? std::unique_ptr<icu::Collator>() : std::move(made);
	}();
	return collator.get();
}

} // namespace

bool NameLess(const std::string& a, const std::string& b)
{
	if (const icu::Collator* collator = NameCollator()) {
		UErrorCode status = U_ZERO_ERROR;
		UCollationResult result = collator->compareUTF8(a, b, status);
		if (U_SUCCESS(status) && result != UCOL_EQUAL)
			return result == UCOL_LESS;
	}
	return a < b;
}
