#include "ConfigurationCatalog.h"

#include <ConfigReader.h>
#include <ConfigurationNode.h>
#include <RecordEncoding.h>

#include "AppDir.h"

#include <DataIO.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sys/stat.h>

std::string FunctionIdentity(const FunctionNode* function)
{
	// Fields joined by a byte no configuration text can hold.
	std::string identity = std::to_string(function->kind) + '\n' + std::to_string(function->what);
	// A null field still adds its separator, so a signature "x" without a command differs from a
	// command "x" without a signature. Null and "" count as the same.
	for (const char* text : {function->title, function->signature, function->command})
		identity += std::string("\n") + (text != nullptr ? text : "");
	return identity;
}

const char* FunctionKindName(const FunctionNode* function)
{
	switch (function->kind) {
		case FunctionNode::kSendMessage:
			return "Message";
		case FunctionNode::kExecute:
			return "Command";
		case FunctionNode::kLaunch:
			return "Launch";
		default:
			return "";
	}
}

namespace {

std::string RecordBytes(const FunctionNode* function)
{
	BMallocIO stream;
	if (!SaveRecord(&stream, *function))
		return std::string();
	return std::string(static_cast<const char*>(stream.Buffer()), stream.BufferLength());
}

const char* Text(const char* text)
{
	return text != nullptr ? text : "";
}

} // namespace

bool ConfigurationCatalog::Refresh(const std::vector<std::string>& folders, off_t bytes,
	bool* complete)
{
	bool changed = false;
	if (fNextIndex < kLikenesses) {
		// Within a bound, one index a call.
		do
			_MakeIndex(fNextIndex++);
		while (bytes <= 0 && fNextIndex < kLikenesses);
		fStale = fNextIndex < kLikenesses;
		if (complete != nullptr)
			*complete = !fStale;
		return false;
	}
	if (!fReading) {
		// A new reading: the folders are listed once for all its calls, and nothing is looked
		// up until it ends.
		fListing = ListFiles(folders, "zepc");
		fListed = 0;
		fNext.clear();
		fNextOrder.clear();
		fNextChanged = false;
		fReading = true;
	}
	off_t read = 0;
	bool readAny = false;
	for (; fReading && fListed < fListing.size(); fListed++) {
		const ListedFile& listed = fListing[fListed];
		struct stat info;
		if (stat(listed.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
			continue;
		auto known = fFiles.find(listed.path);
		if (known != fFiles.end() && known->second.size == info.st_size
			&& known->second.inode == info.st_ino
			&& known->second.modified.tv_sec == info.st_mtim.tv_sec
			&& known->second.modified.tv_nsec == info.st_mtim.tv_nsec) {
			fNextOrder.push_back(listed.path);
			fNext[listed.path] = std::move(known->second);
			continue;
		}
		// Left for the next call.
		if (bytes > 0 && readAny && read + info.st_size > bytes)
			break;
		read += info.st_size;
		readAny = true;
		fNextChanged = true;
		fNextOrder.push_back(listed.path);
		File& file = fNext[listed.path];
		file.name = listed.name;
		file.path = listed.path;
		file.modified = info.st_mtim;
		file.size = info.st_size;
		file.inode = info.st_ino;
		ConfigurationNode* configuration = GetConfiguration(listed.path.c_str());
		if (configuration == nullptr)
			continue;
		for (TabNode* tab = configuration->members.tabs.First(); tab != nullptr;
			 tab = tab->Next()) {
			for (FunctionNode* function = tab->members.functions.First(); function != nullptr;
				 function = function->Next())
				file.functions.push_back({FunctionIdentity(function), Text(function->title),
					function->kind, Text(function->signature), RecordBytes(function)});
		}
		delete configuration;
	}
	if (fReading && fListed >= fListing.size()) {
		// A file gone, or one that moves in the order, changes the catalogue as much as one
		// read.
		changed = fNextChanged || fNextOrder != fOrder;
		fFiles = std::move(fNext);
		fOrder = std::move(fNextOrder);
		fNext.clear();
		fNextOrder.clear();
		fOrderFiles.clear();
		for (const std::string& path : fOrder)
			fOrderFiles.push_back(&fFiles.at(path));
		fReading = false;
		// The indexes of an unchanged catalogue still hold. Within a bound they are made in
		// the calls that follow, one each, each being work enough for one.
		fStale = fStale || changed;
		if (fStale && bytes <= 0) {
			for (int likeness = 0; likeness < kLikenesses; likeness++)
				_MakeIndex(likeness);
			fStale = false;
		} else if (fStale) {
			fNextIndex = 0;
		}
	}
	if (complete != nullptr)
		*complete = !fReading && !fStale;
	return changed;
}

std::string ConfigurationCatalog::_Key(int likeness, const Function& function)
{
	// Fields joined by a byte no configuration text can hold.
	switch (likeness) {
		case 0:
			return function.bytes;
		case 1:
			return function.identity;
		case 2:
			return function.title + '\n' + std::to_string(function.kind) + '\n'
				+ function.signature;
		case 3:
			return function.title + '\n' + std::to_string(function.kind);
		default:
			return function.title;
	}
}

void ConfigurationCatalog::_MakeIndex(int likeness)
{
	std::vector<Entry>& index = fIndexes[likeness];
	index.clear();
	for (uint32 file = 0; file < fOrderFiles.size(); file++) {
		const std::vector<Function>& functions = fOrderFiles[file]->functions;
		for (uint32 function = 0; function < functions.size(); function++)
			index.push_back(
				{std::hash<std::string>()(_Key(likeness, functions[function])), file, function});
	}
	// Stable: among equal hashes the first in name order stays first.
	std::stable_sort(index.begin(), index.end(),
		[](const Entry& a, const Entry& b) { return a.hash < b.hash; });
}

const ConfigurationCatalog::File* ConfigurationCatalog::_Lookup(int likeness,
	const Function& wanted, const Function** found) const
{
	std::string key = _Key(likeness, wanted);
	uint64 hash = std::hash<std::string>()(key);
	const std::vector<Entry>& index = fIndexes[likeness];
	auto entry = std::lower_bound(index.begin(), index.end(), hash,
		[](const Entry& a, uint64 value) { return a.hash < value; });
	for (; entry != index.end() && entry->hash == hash; ++entry) {
		const File* file = fOrderFiles[entry->file];
		const Function& candidate = file->functions[entry->function];
		if (_Key(likeness, candidate) == key) {
			*found = &candidate;
			return file;
		}
	}
	return nullptr;
}

ConfigurationCatalog::Function ConfigurationCatalog::_Wanted(const FunctionNode* function)
{
	return {FunctionIdentity(function), Text(function->title), function->kind,
		Text(function->signature), RecordBytes(function)};
}

const ConfigurationCatalog::File* ConfigurationCatalog::_Find(const FunctionNode* function,
	const Function** found, bool* changed) const
{
	// While a reading goes on, or before the first, there is nothing to find.
	if (fStale || fReading)
		return nullptr;
	Function wanted = _Wanted(function);
	for (int likeness = 0; likeness < kLikenesses; likeness++) {
		if (const File* file = _Lookup(likeness, wanted, found)) {
			*changed = likeness > 0;
			return file;
		}
	}
	return nullptr;
}

std::string ConfigurationCatalog::NameOf(const FunctionNode* function) const
{
	const Function* found = nullptr;
	const File* file = fStale || fReading ? nullptr : _Lookup(1, _Wanted(function), &found);
	return file != nullptr ? file->name : std::string();
}

ConfigurationCatalog::Origin ConfigurationCatalog::OriginOf(const FunctionNode* function) const
{
	Origin origin;
	const Function* found = nullptr;
	if (const File* file = _Find(function, &found, &origin.changed))
		origin.configuration = file->name;
	return origin;
}

FunctionNode* ConfigurationCatalog::CurrentFunction(const FunctionNode* function) const
{
	const Function* found = nullptr;
	bool changed = false;
	const File* file = _Find(function, &found, &changed);
	if (file == nullptr || !changed)
		return nullptr;
	ConfigurationNode* configuration = GetConfiguration(file->path.c_str());
	if (configuration == nullptr)
		return nullptr;
	FunctionNode* copy = nullptr;
	for (TabNode* tab = configuration->members.tabs.First(); tab != nullptr && copy == nullptr;
		 tab = tab->Next()) {
		for (FunctionNode* candidate = tab->members.functions.First(); candidate != nullptr;
			 candidate = candidate->Next()) {
			// The file may have changed again since it was catalogued: the record must still be
			// the one compared with.
			if (RecordBytes(candidate) == found->bytes) {
				copy = new FunctionNode(*candidate);
				break;
			}
		}
	}
	delete configuration;
	return copy;
}
