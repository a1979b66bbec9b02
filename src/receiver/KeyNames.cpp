#include "KeyNames.h"

#include <array>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// A receiver names only the keys of the remotes it knows; a peer that makes up new ones without
// end must not grow the table without end.
constexpr size_t kMostNames = 4096;
constexpr size_t kLongestName = 64;

using Code = std::array<uchar, 6>;

std::mutex sLock;
std::map<Code, std::string> sNames;

Code CodeOf(const uchar* bytes)
{
	Code code;
	memcpy(code.data(), bytes, code.size());
	return code;
}

} // namespace

void RememberKeyName(const uchar* code, const std::string& name)
{
	std::lock_guard<std::mutex> lock(sLock);
	if (name.empty()) {
		sNames.erase(CodeOf(code));
		return;
	}
	if (sNames.size() >= kMostNames && sNames.find(CodeOf(code)) == sNames.end())
		sNames.clear();
	sNames[CodeOf(code)] = name.substr(0, kLongestName);
}

std::string KeyNameOf(const uchar* code)
{
	std::lock_guard<std::mutex> lock(sLock);
	auto found = sNames.find(CodeOf(code));
	return found != sNames.end() ? found->second : std::string();
}

void ForgetKeyNames()
{
	std::lock_guard<std::mutex> lock(sLock);
	sNames.clear();
}
