#include "Path.h"

#include "Directory.h"
#include "Entry.h"
#include "private/StoragePrivate.h"

#include <cstring>

BPath::BPath(const char* directory, const char* leaf, bool normalize)
{
	SetTo(directory, leaf, normalize);
}

BPath::BPath(const BDirectory* directory, const char* leaf, bool normalize)
{
	SetTo(directory, leaf, normalize);
}

BPath::BPath(const entry_ref* ref)
{
	SetTo(ref);
}

BPath::BPath(const BEntry* entry)
{
	SetTo(entry);
}

BPath::~BPath() = default;

bool BPath::operator==(const BPath& other) const
{
	if (fStatus != B_OK || other.fStatus != B_OK)
		return fStatus != B_OK && other.fStatus != B_OK;
	return fPath == other.fPath;
}

bool BPath::operator==(const char* path) const
{
	if (fStatus != B_OK || path == nullptr)
		return fStatus != B_OK && path == nullptr;
	return fPath == path;
}

status_t BPath::SetTo(const char* directory, const char* leaf, bool normalize)
{
	Unset();
	if (directory == nullptr || directory[0] == '\0' || (leaf != nullptr && leaf[0] == '/'))
		return fStatus = B_BAD_VALUE;

	std::string joined = directory;
	if (leaf != nullptr && leaf[0] != '\0') {
		joined += '/';
		joined += leaf;
	}
	std::string path = BPrivate::NormalizePath(joined.c_str());
	if (path.empty())
		return fStatus = B_ERROR;
	if (path.size() >= B_PATH_NAME_LENGTH)
		return fStatus = B_NAME_TOO_LONG;

	if (normalize) {
		std::string folder;
		std::string name;
		BPrivate::SplitPath(path, &folder, &name);
		std::string resolved;
		status_t status = BPrivate::ResolveDirectory(folder, &resolved);
		if (status != B_OK)
			return fStatus = status;
		path = BPrivate::JoinPath(resolved, name);
	}
	fPath = path;
	return fStatus = B_OK;
}

status_t BPath::SetTo(const BDirectory* directory, const char* leaf, bool normalize)
{
	Unset();
	if (directory == nullptr || directory->InitCheck() != B_OK)
		return fStatus = B_BAD_VALUE;
	BEntry entry;
	status_t status = directory->GetEntry(&entry);
	if (status != B_OK)
		return fStatus = status;
	BPath folder;
	status = entry.GetPath(&folder);
	if (status != B_OK)
		return fStatus = status;
	return SetTo(folder.Path(), leaf, normalize);
}

status_t BPath::SetTo(const entry_ref* ref)
{
	Unset();
	if (ref == nullptr || ref->directory == nullptr || ref->name == nullptr)
		return fStatus = B_BAD_VALUE;
	return SetTo(BPrivate::JoinPath(ref->directory, ref->name).c_str());
}

status_t BPath::SetTo(const BEntry* entry)
{
	Unset();
	if (entry == nullptr)
		return fStatus = B_BAD_VALUE;
	return fStatus = entry->GetPath(this);
}

void BPath::Unset()
{
	fPath.clear();
	fStatus = B_NO_INIT;
}

const char* BPath::Path() const
{
	return fStatus == B_OK ? fPath.c_str() : nullptr;
}

const char* BPath::Leaf() const
{
	if (fStatus != B_OK)
		return nullptr;
	return fPath.c_str() + fPath.rfind('/') + 1;
}

status_t BPath::GetParent(BPath* parent) const
{
	if (parent == nullptr)
		return B_BAD_VALUE;
	if (fStatus != B_OK)
		return fStatus;
	if (fPath == "/")
		return B_ENTRY_NOT_FOUND;
	size_t slash = fPath.rfind('/');
	std::string folder = slash == 0 ? std::string("/") : fPath.substr(0, slash);
	return parent->SetTo(folder.c_str());
}

status_t BPath::Append(const char* path, bool normalize)
{
	if (fStatus != B_OK)
		return fStatus;
	if (path == nullptr || path[0] == '/')
		return B_BAD_VALUE;
	// A failed append leaves the path as it was.
	BPath appended;
	status_t status = appended.SetTo(fPath.c_str(), path, normalize);
	if (status == B_OK)
		*this = appended;
	return status;
}
