#include "ConfigurationCatalog.h"

#include <ConfigReader.h>
#include <ConfigurationNode.h>
#include <RecordEncoding.h>

#include "AppDir.h"

#include <DataIO.h>

#include <cstring>
#include <sys/stat.h>

std::string FunctionIdentity(const FunctionNode* function)
{
	// Fields joined by a byte no configuration text can hold.
	std::string identity = std::to_string(function->kind) + '\n' + std::to_string(function->what);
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

bool ConfigurationCatalog::Refresh(const std::vector<std::string>& folders, int32 reads,
	bool* complete)
{
	bool changed = false;
	bool allRead = true;
	int32 done = 0;
	std::map<std::string, File> files;
	std::vector<std::string> order;
	for (const ListedFile& listed : ListFiles(folders, "zepc")) {
		struct stat info;
		if (stat(listed.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
			continue;
		auto known = fFiles.find(listed.path);
		bool same = known != fFiles.end() && known->second.size == info.st_size
			&& known->second.inode == info.st_ino
			&& known->second.modified.tv_sec == info.st_mtim.tv_sec
			&& known->second.modified.tv_nsec == info.st_mtim.tv_nsec;
		if (!same && reads > 0 && done == reads)
			allRead = false;
		if (same || !allRead) {
			// Unchanged, or left for the next call as the catalogue knew it.
			if (known != fFiles.end()) {
				order.push_back(listed.path);
				files[listed.path] = std::move(known->second);
			}
			continue;
		}
		done++;
		changed = true;
		order.push_back(listed.path);
		File& file = files[listed.path];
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
	// A file gone, or one that moves in the order, changes the catalogue as much as one read.
	changed = changed || order != fOrder;
	fFiles = std::move(files);
	fOrder = std::move(order);
	if (complete != nullptr)
		*complete = allRead;
	fStale = fStale || changed;
	if (allRead && fStale)
		_MakeIndexes();
	return changed;
}

std::string ConfigurationCatalog::_Key(int likeness, const FunctionNode* function,
	const std::string& bytes)
{
	Function candidate{FunctionIdentity(function), Text(function->title), function->kind,
		Text(function->signature), bytes};
	return _Key(likeness, candidate);
}

std::string ConfigurationCatalog::_Key(int likeness, const Function& candidate)
{
	// Fields joined by a byte no configuration text can hold.
	switch (likeness) {
		case 0:
			return candidate.bytes;
		case 1:
			return candidate.identity;
		case 2:
			return candidate.title + '\n' + std::to_string(candidate.kind) + '\n'
				+ candidate.signature;
		case 3:
			return candidate.title + '\n' + std::to_string(candidate.kind);
		default:
			return candidate.title;
	}
}

void ConfigurationCatalog::_MakeIndexes()
{
	for (auto& index : fIndexes)
		index.clear();
	// In name order, so that the first configuration with a key keeps it.
	for (const std::string& path : fOrder) {
		const File& file = fFiles.at(path);
		for (size_t i = 0; i < file.functions.size(); i++) {
			for (int likeness = 0; likeness < kLikenesses; likeness++)
				fIndexes[likeness].emplace(_Key(likeness, file.functions[i]), Place{path, i});
		}
	}
	fStale = false;
}

const ConfigurationCatalog::File* ConfigurationCatalog::_Find(const FunctionNode* function,
	const Function** found, bool* changed) const
{
	// Before the first whole reading there is nothing to find.
	if (fStale)
		return nullptr;
	std::string bytes = RecordBytes(function);
	for (int likeness = 0; likeness < kLikenesses; likeness++) {
		auto place = fIndexes[likeness].find(_Key(likeness, function, bytes));
		if (place == fIndexes[likeness].end())
			continue;
		const File& file = fFiles.at(place->second.path);
		*found = &file.functions[place->second.index];
		*changed = likeness > 0;
		return &file;
	}
	return nullptr;
}

std::string ConfigurationCatalog::NameOf(const FunctionNode* function) const
{
	if (fStale)
		return std::string();
	auto place = fIndexes[1].find(FunctionIdentity(function));
	return place != fIndexes[1].end() ? fFiles.at(place->second.path).name : std::string();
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
