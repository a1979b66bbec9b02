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

void ConfigurationCatalog::Refresh(const std::vector<std::string>& folders)
{
	std::map<std::string, File> files;
	fOrder.clear();
	for (const ListedFile& listed : ListFiles(folders, "zepc")) {
		struct stat info;
		if (stat(listed.path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
			continue;
		fOrder.push_back(listed.path);
		File& file = files[listed.path];
		auto known = fFiles.find(listed.path);
		if (known != fFiles.end() && known->second.size == info.st_size
			&& known->second.inode == info.st_ino
			&& known->second.modified.tv_sec == info.st_mtim.tv_sec
			&& known->second.modified.tv_nsec == info.st_mtim.tv_nsec) {
			file = std::move(known->second);
			continue;
		}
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
	fFiles = std::move(files);
}

const ConfigurationCatalog::File* ConfigurationCatalog::_Find(const FunctionNode* function,
	const Function** found, bool* changed) const
{
	std::string identity = FunctionIdentity(function);
	std::string bytes = RecordBytes(function);
	std::string title = Text(function->title);
	std::string signature = Text(function->signature);
	// From the closest likeness to the loosest: the same record, the same identity, the same
	// title of the same kind and target, of the same kind, of any kind.
	auto matches = [&](int level, const Function& candidate) {
		switch (level) {
			case 0:
				return candidate.bytes == bytes;
			case 1:
				return candidate.identity == identity;
			case 2:
				return candidate.title == title && candidate.kind == function->kind
					&& candidate.signature == signature;
			case 3:
				return candidate.title == title && candidate.kind == function->kind;
			default:
				return candidate.title == title;
		}
	};
	for (int level = 0; level < 5; level++) {
		for (const std::string& path : fOrder) {
			const File& file = fFiles.at(path);
			for (const Function& candidate : file.functions) {
				if (matches(level, candidate)) {
					*found = &candidate;
					*changed = level > 0;
					return &file;
				}
			}
		}
	}
	return nullptr;
}

std::string ConfigurationCatalog::NameOf(const FunctionNode* function) const
{
	std::string identity = FunctionIdentity(function);
	for (const std::string& path : fOrder) {
		const File& file = fFiles.at(path);
		for (const Function& candidate : file.functions) {
			if (candidate.identity == identity)
				return file.name;
		}
	}
	return std::string();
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
