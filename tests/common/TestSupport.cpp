#include "TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tovaris_test {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
	const auto deadline = std::chrono::steady_clock::now() + timeout;
	while (!condition()) {
		if (std::chrono::steady_clock::now() >= deadline)
			return condition();
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

TempDir::TempDir()
{
	const char* base = getenv("TMPDIR");
	std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/tovaris-test-XXXXXX";
	if (mkdtemp(pattern.data()) == nullptr)
		throw std::runtime_error("mkdtemp failed");
	fPath = pattern;
}

TempDir::~TempDir()
{
	std::error_code ignored;
	std::filesystem::permissions(fPath, std::filesystem::perms::owner_all,
		std::filesystem::perm_options::add, ignored);
	std::filesystem::remove_all(fPath, ignored);
}

std::string TempDir::Write(const std::string& leaf, const std::string& contents) const
{
	std::string path = File(leaf);
	std::ofstream out(path, std::ios::binary);
	out << contents;
	return path;
}

std::string ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	std::ostringstream buffer;
	buffer << in.rdbuf();
	return buffer.str();
}

std::vector<std::string> SplitLines(const std::string& text)
{
	std::vector<std::string> lines;
	std::istringstream in(text);
	for (std::string line; std::getline(in, line);)
		lines.push_back(line);
	return lines;
}

std::set<std::string> FolderEntries(const std::string& path)
{
	std::set<std::string> names;
	std::error_code error;
	for (const auto& entry : std::filesystem::directory_iterator(path, error))
		names.insert(entry.path().filename().string());
	return names;
}

std::string BinaryPath(const std::string& name)
{
	return std::string(TOVARIS_BINARY_DIR) + "/bin/" + name;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : fName(name)
{
	const char* old = getenv(name);
	fHadValue = old != nullptr;
	if (fHadValue)
		fOld = old;
	if (value != nullptr)
		setenv(name, value, 1);
	else
		unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
	if (fHadValue)
		setenv(fName.c_str(), fOld.c_str(), 1);
	else
		unsetenv(fName.c_str());
}

} // namespace tovaris_test
