// Helpers shared by every test executable.
#pragma once

#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tovaris_test {

// Polls `condition` every millisecond until it holds or `timeout` passes; true if it held.
// Tests wait for conditions, never for fixed sleeps.
bool WaitUntil(const std::function<bool()>& condition,
	std::chrono::milliseconds timeout = std::chrono::seconds(5));

// A fresh folder under the temporary directory, removed with everything in it on destruction.
class TempDir {
public:
	TempDir();
	~TempDir();
	TempDir(const TempDir&) = delete;
	TempDir& operator=(const TempDir&) = delete;

	const std::string& Path() const { return fPath; }
	std::string File(const std::string& leaf) const { return fPath + "/" + leaf; }

	// Writes `contents` to `leaf` inside the folder and returns its full path.
	std::string Write(const std::string& leaf, const std::string& contents) const;

private:
	std::string fPath;
};

// Reads a whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// The lines of `text`, without their line breaks.
std::vector<std::string> SplitLines(const std::string& text);

// The names in a folder, hidden ones included, without "." and ".."; empty when it cannot be
// read.
std::set<std::string> FolderEntries(const std::string& path);

// Sets an environment variable, or unsets it for a null value, for the life of a scope.
class ScopedEnv {
public:
	ScopedEnv(const char* name, const char* value);
	~ScopedEnv();
	ScopedEnv(const ScopedEnv&) = delete;
	ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
	std::string fName;
	std::string fOld;
	bool fHadValue = false;
};

// Where the build put the program and its tools.
std::string BinaryPath(const std::string& name);

} // namespace tovaris_test
