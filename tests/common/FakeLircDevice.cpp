#include "FakeLircDevice.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovaris_test {

FakeLircDevice::FakeLircDevice(const std::string& path) : fPath(path)
{
	if (mkfifo(path.c_str(), 0600) != 0)
		return;
	// Read and write: opening does not wait for a reader, and the program never sees the
	// writer's end of file before Unplug.
	fWriter = open(path.c_str(), O_RDWR | O_CLOEXEC);
}

FakeLircDevice::~FakeLircDevice()
{
	Unplug();
}

lirc_scancode FakeLircDevice::Record(uint16_t protocol, uint64_t scancode, uint16_t flags)
{
	lirc_scancode record = {};
	record.flags = flags;
	record.rc_proto = protocol;
	record.scancode = scancode;
	return record;
}

bool FakeLircDevice::Write(const std::vector<lirc_scancode>& records)
{
	return WriteBytes(records.data(), records.size() * sizeof(lirc_scancode));
}

bool FakeLircDevice::WriteBytes(const void* bytes, size_t length)
{
	return fWriter >= 0 && write(fWriter, bytes, length) == (ssize_t)length;
}

void FakeLircDevice::Unplug()
{
	if (fWriter < 0)
		return;
	unlink(fPath.c_str());
	close(fWriter);
	fWriter = -1;
}

std::vector<std::string> FakeLircDevice::Environment(const std::string& features)
{
	std::vector<std::string> entries = {"LD_PRELOAD=" TOVARIS_FAKE_LIRC_IOCTL};
	// A sanitizer's run-time wants to be the first library; the stand-in only passes calls on.
	const char* asan = getenv("ASAN_OPTIONS");
	entries.push_back(
		std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
	if (!features.empty())
		entries.push_back("TOVARIS_FAKE_LIRC_FEATURES=" + features);
	return entries;
}

} // namespace tovaris_test
