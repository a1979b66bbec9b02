// Any bytes as a desktop entry and as mimeapps.list, read from real files the way Launch reads
// them: the lookup must end, stay in bounds, and never take an entry past the size limits. The
// first byte stretches the input: bit 0 pads the entry's last line to just past the longest line
// read, bit 1 pads the entry to just past the largest file read.
#include <RosterPrivate.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace BPrivate;

namespace {

const char* kSignature = "application/x-vnd.tovaris-fuzz";
const size_t kMaxFile = 1 << 20;
const size_t kMaxLine = 64 << 10;

// The private folder of the run, removed when it ends. A plain array, so that it is still there
// when the exit handler runs.
char sFolder[] = "/tmp/fuzz-desktop-XXXXXX";

std::string Folder()
{
	static bool made = [] {
		if (mkdtemp(sFolder) == nullptr)
			abort();
		atexit([] { std::filesystem::remove_all(sFolder); });
		std::string folder = sFolder;
		mkdir((folder + "/applications").c_str(), 0700);
		setenv("XDG_DATA_HOME", folder.c_str(), 1);
		setenv("XDG_DATA_DIRS", (folder + "/none").c_str(), 1);
		setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
		setenv("XDG_CONFIG_DIRS", (folder + "/none").c_str(), 1);
		return true;
	}();
	return made ? sFolder : "";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	uint8_t stretch = data[0];
	std::string text((const char*)data + 1, size - 1);
	// The entry always qualifies by type, so whether it is found depends on its Exec and limits.
	std::string entry = std::string("[Desktop Entry]\nType=Application\nMimeType=") + kSignature
		+ "\n" + text;
	if (stretch & 1)
		entry += std::string(kMaxLine + 1, 'x');
	if ((stretch & 2) && entry.size() <= kMaxFile)
		entry += std::string(kMaxFile + 1 - entry.size(), '#');
	std::string folder = Folder();
	std::ofstream(folder + "/applications/fuzz.desktop", std::ios::binary | std::ios::trunc)
		<< entry;
	std::ofstream(folder + "/mimeapps.list", std::ios::binary | std::ios::trunc) << text;

	std::string path, exec;
	status_t status = find_desktop_entry(kSignature, &path, &exec);
	if (status != B_OK && status != B_ENTRY_NOT_FOUND)
		abort();
	if (status == B_OK && (entry.size() > kMaxFile || exec.empty() || exec.size() > kMaxLine))
		abort();
	return 0;
}
