// Which configuration a bound function comes from. A binding keeps only its own copy of the
// function, so the configurations folders are read for a function of the same kind, title,
// target and command. Each file is read again only when it changes, so that the configuration
// reader reports a faulty file once rather than at every look-up, and the indexes from each
// function to its configuration are made again whenever the catalogue changes, so that a look-up
// costs a few searches of them whatever the number of configurations.
#pragma once

#include <AppDir.h>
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
	// of the same name in a later one, as the configuration list shows them. True when anything
	// changed. With `bytes` above 0, a call reads files of at most that many bytes together
	// (or one file, however large), so that a large folder can be taken in over several calls
	// (the indexes made in calls of their own): `*complete` (when given) tells whether the
	// catalogue is whole.
	bool Refresh(const std::vector<std::string>& folders, off_t bytes = 0,
		bool* complete = nullptr);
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

	// From the closest likeness to the loosest, as OriginOf looks: the same record, the same
	// identity, the same title of the same kind and target, of the same kind, of any kind.
	enum { kLikenesses = 5 };
	// A function in an index: the hash of its key, its file's place in fOrder and its own in
	// the file. Sorted by hash, ties in name order; a hash that matches is checked against the
	// key itself.
	struct Entry {
		uint64 hash;
		uint32 file;
		uint32 function;
	};

	// The file and function OriginOf settles on; null when none.
	const File* _Find(const FunctionNode* function, const Function** found, bool* changed) const;
	// The first file (in name order) with a function of `wanted`'s key in the index of
	// `likeness`, and that function; null when none.
	const File* _Lookup(int likeness, const Function& wanted, const Function** found) const;
	static Function _Wanted(const FunctionNode* function);
	// The key of a function in the index of each likeness.
	static std::string _Key(int likeness, const Function& function);
	void _MakeIndex(int likeness);

	// By path; fOrder holds the listed ones in name order, fOrderFiles the same files.
	std::map<std::string, File> fFiles;
	std::vector<std::string> fOrder;
	std::vector<const File*> fOrderFiles;
	// Valid while not fStale.
	std::vector<Entry> fIndexes[kLikenesses];
	bool fStale = true;
	// A reading over several calls: the folders as listed at its start, how far it has come,
	// and the catalogue it makes.
	bool fReading = false;
	std::vector<ListedFile> fListing;
	size_t fListed = 0;
	std::map<std::string, File> fNext;
	std::vector<std::string> fNextOrder;
	bool fNextChanged = false;
	// The reading is done; the index of this likeness and those after are made next.
	int fNextIndex = kLikenesses;
};

// What tells two functions apart for the catalog: kind, title, target, command and message code.
std::string FunctionIdentity(const FunctionNode* function);

// "Message", "Command" or "Launch"; "" for a function that does nothing.
const char* FunctionKindName(const FunctionNode* function);
