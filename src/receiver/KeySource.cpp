#include "KeySource.h"

#include <algorithm>
#include <cctype>

const char* const kDefaultDaemonSocket = "/run/lirc/lircd";

namespace {

const char kDaemonPrefix[] = "lircd";
const char kInputPrefix[] = "evdev:";

} // namespace

SourceKind KindOfEntry(const std::string& entry)
{
	if (entry == kDaemonPrefix || entry.rfind(std::string(kDaemonPrefix) + ":", 0) == 0)
		return SourceKind::kDaemonSocket;
	if (entry.rfind(kInputPrefix, 0) == 0)
		return SourceKind::kInputDevice;
	size_t slash = entry.rfind('/');
	std::string last = slash == std::string::npos ? entry : entry.substr(slash + 1);
	if (last.size() > 4 && last.compare(0, 4, "lirc") == 0) {
		bool digits = true;
		for (size_t i = 4; i < last.size(); i++)
			digits = digits && isdigit((unsigned char)last[i]);
		if (digits)
			return SourceKind::kKernelDevice;
	}
	return SourceKind::kSerialPort;
}

std::string DaemonSocketPath(const std::string& entry)
{
	if (entry.size() <= sizeof(kDaemonPrefix))
		return kDefaultDaemonSocket;
	return entry.substr(sizeof(kDaemonPrefix));
}

uint64 Fnv1a64(const void* bytes, size_t length, uint64 hash)
{
	const uint64 kPrime = 0x100000001b3ull;
	for (size_t i = 0; i < length; i++) {
		hash ^= static_cast<const uchar*>(bytes)[i];
		hash *= kPrime;
	}
	return hash;
}

std::string InputDevicePath(const std::string& entry)
{
	return entry.substr(std::min(entry.size(), sizeof(kInputPrefix) - 1));
}

status_t KeySource::WaitForEvents(bigtime_t timeout, std::vector<KeyEvent>* events)
{
	std::vector<KeyCode> codes;
	status_t status = Wait(timeout, &codes);
	for (const KeyCode& code : codes)
		events->push_back({code, false});
	return status;
}
