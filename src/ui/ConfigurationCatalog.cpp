#include "ConfigurationCatalog.h"

#include <ConfigReader.h>
#include <ConfigurationNode.h>

#include <Directory.h>
#include <Entry.h>

#include <algorithm>
#include <cstring>
#include <strings.h>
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

bool ConfigurationCatalog::Refresh(const char* folder, int32 reads, bool* complete)
{
	bool changed = false;
	bool allRead = true;
	int32 done = 0;
	std::map<std::string, File> files;
	BDirectory directory(folder);
	entry_ref ref;
	while (directory.InitCheck() == B_OK && directory.GetNextRef(&ref) == B_OK) {
		// The name first, and then one stat, which follows a link as reading the file does:
		// the whole folder is looked at on every call.
		const char* dot = strrchr(ref.name, '.');
		if (dot == nullptr || strcasecmp(dot, ".zepc") != 0)
			continue;
		std::string path = std::string(folder) + "/" + ref.name;
		struct stat info;
		if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
			continue;
		auto known = fFiles.find(ref.name);
		if (known != fFiles.end() && known->second.size == info.st_size
			&& known->second.modified.tv_sec == info.st_mtim.tv_sec
			&& known->second.modified.tv_nsec == info.st_mtim.tv_nsec) {
			files[ref.name] = std::move(known->second);
			continue;
		}
		if (reads > 0 && done == reads)
			allRead = false;
		if (!allRead) {
			// Left for the next call, as the previous catalogue knew it.
			if (known != fFiles.end())
				files[ref.name] = std::move(known->second);
			continue;
		}
		done++;
		File& file = files[ref.name];
		changed = true;
		file.name = std::string(ref.name, dot - ref.name);
		file.modified = info.st_mtim;
		file.size = info.st_size;
		ConfigurationNode* configuration = GetConfiguration(path.c_str());
		if (configuration == nullptr)
			continue;
		for (TabNode* tab = configuration->members.tabs.First(); tab != nullptr;
			 tab = tab->Next()) {
			for (FunctionNode* function = tab->members.functions.First(); function != nullptr;
				 function = function->Next())
				file.functions.push_back(FunctionIdentity(function));
		}
		delete configuration;
	}
	// A file gone changes the catalogue as much as one added or changed.
	changed = changed || files.size() != fFiles.size();
	fFiles = std::move(files);
	if (complete != nullptr)
		*complete = allRead;
	fIndexStale = fIndexStale || changed;
	if (!allRead || !fIndexStale)
		return changed;
	fIndexStale = false;
	fIndex.clear();
	// In name order, so that the first configuration with a function keeps it.
	for (const auto& [leaf, file] : fFiles) {
		for (const std::string& identity : file.functions)
			fIndex.emplace(identity, file.name);
	}
	return changed;
}

std::string ConfigurationCatalog::NameOf(const FunctionNode* function) const
{
	auto found = fIndex.find(FunctionIdentity(function));
	return found != fIndex.end() ? found->second : std::string();
}
