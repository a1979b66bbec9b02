#include "MpvPlayer.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace tovaris_test {

namespace {

// Where Debian puts the plug-in.
const char* kPluginPaths[] = {"/usr/lib/mpv-mpris/mpris.so", "/etc/mpv/scripts/mpris.so"};

// A minute of silence: 8-bit mono at 4 kHz.
void WriteSilence(const std::string& path)
{
	const uint32_t rate = 4000, samples = rate * 60;
	std::ofstream out(path, std::ios::binary);
	auto word = [&](uint32_t value, int bytes) {
		for (int i = 0; i < bytes; i++)
			out.put((char)(value >> (8 * i)));
	};
	out << "RIFF";
	word(36 + samples, 4);
	out << "WAVEfmt ";
	word(16, 4);
	word(1, 2); // PCM
	word(1, 2); // mono
	word(rate, 4);
	word(rate, 4); // bytes a second
	word(1, 2); // bytes a frame
	word(8, 2); // bits a sample
	out << "data";
	word(samples, 4);
	out << std::string(samples, (char)128);
}

} // namespace

std::string FindInPath(const std::string& program)
{
	const char* path = getenv("PATH");
	std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
	for (std::string folder; std::getline(folders, folder, ':');) {
		std::string candidate = folder + "/" + program;
		if (access(candidate.c_str(), X_OK) == 0)
			return candidate;
	}
	return "";
}

std::string MprisPlugin()
{
	for (const char* path : kPluginPaths) {
		if (access(path, R_OK) == 0)
			return path;
	}
	return "";
}

std::vector<std::string> MpvCommand(const std::string& folder)
{
	std::string mpv = FindInPath("mpv"), plugin = MprisPlugin();
	if (mpv.empty() || plugin.empty())
		return {};
	WriteSilence(folder + "/a.wav");
	WriteSilence(folder + "/b.wav");
	return {mpv, "--no-config", "--no-terminal", "--idle=yes", "--ao=null", "--vo=null", "--pause",
		"--volume=50", "--script=" + plugin, folder + "/a.wav", folder + "/b.wav"};
}

} // namespace tovaris_test
