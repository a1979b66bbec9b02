// Which configuration a bound function comes from. A binding keeps only its own copy of the
// function, so the configurations folder is read for a function of the same kind, title, target
// and command. Each file is read again only when it changes, so that the configuration reader
// reports a faulty file once rather than at every look-up, and an index from each function to
// its configuration is made again whenever the catalogue changes, so that a look-up is one
// search of it whatever the number of configurations.
#pragma once

#include <FunctionNode.h>

#include <ctime>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

class ConfigurationCatalog {
public:
	// Reads what changed in `folder` since the last call; true when anything did. With `reads`
	// above 0, at most that many files are read, so that a large folder can be taken in over
	// several calls: `*complete` (when given) tells whether all were, and the look-ups keep the
	// last complete catalogue until then.
	bool Refresh(const char* folder, int32 reads = 0, bool* complete = nullptr);
	// The name of the first configuration (in name order) with such a function, without its
	// ".zepc"; "" when none has one.
	std::string NameOf(const FunctionNode* function) const;

private:
	struct File {
		std::string name;
		struct timespec modified = {};
		off_t size = -1;
		std::vector<std::string> functions;
	};

	std::map<std::string, File> fFiles;
	// Files read since the index was last made.
	bool fIndexStale = false;
	// Function identity to the name of the first configuration that has it.
	std::unordered_map<std::string, std::string> fIndex;
};

// What tells two functions apart for the catalog: kind, title, target, command and message code.
std::string FunctionIdentity(const FunctionNode* function);

// "Message", "Command" or "Launch"; "" for a function that does nothing.
const char* FunctionKindName(const FunctionNode* function);
