// Which configuration a bound function comes from. A binding keeps only its own copy of the
// function, so the configurations folders are read for a function of the same kind, title,
// target and command. Each file is read again only when it changes, so that the configuration
// reader reports a faulty file once rather than at every look-up.
#pragma once

#include <FunctionNode.h>

#include <ctime>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

class ConfigurationCatalog {
public:
	// Where a bound function stands against the configurations as they are now.
	struct Origin {
		// The configuration's name without its ".zepc"; "" when none has such a function.
		std::string configuration;
		// The configuration now defines the function of that title otherwise than the binding's
		// copy holds it.
		bool changed = false;
	};

	// Reads what changed in `folders` since the last call; a file in an earlier folder hides one
	// of the same name in a later one, as the configuration list shows them.
	void Refresh(const std::vector<std::string>& folders);
	// The name of the first configuration (in name order) with such a function, without its
	// ".zepc"; "" when none has one.
	std::string NameOf(const FunctionNode* function) const;
	// The first configuration (in name order) holding the function as it is; else the first
	// with a function of the same kind, title, target and command, or at last of the same title
	// (of the same kind and target where there is one), marked changed.
	Origin OriginOf(const FunctionNode* function) const;
	// A copy of the function OriginOf compares `function` with, read from its file now; null
	// when there is none or it is the same. The caller owns the copy.
	FunctionNode* CurrentFunction(const FunctionNode* function) const;

private:
	struct Function {
		std::string identity;
		std::string title;
		int16 kind = 0;
		std::string signature;
		// The whole record as a settings file stores it.
		std::string bytes;
	};
	struct File {
		std::string name;
		std::string path;
		struct timespec modified = {};
		off_t size = -1;
		ino_t inode = 0;
		std::vector<Function> functions;
	};

	// The file and function OriginOf settles on; null when none.
	const File* _Find(const FunctionNode* function, const Function** found, bool* changed) const;

	// By path; fOrder holds the listed ones in name order.
	std::map<std::string, File> fFiles;
	std::vector<std::string> fOrder;
};

// What tells two functions apart for the catalog: kind, title, target, command and message code.
std::string FunctionIdentity(const FunctionNode* function);

// "Message", "Command" or "Launch"; "" for a function that does nothing.
const char* FunctionKindName(const FunctionNode* function);
