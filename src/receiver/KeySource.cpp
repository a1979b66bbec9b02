#include "KeySource.h"

#include <cctype>

const char* const kDefaultDaemonSocket = "/run/lirc/lircd";

namespace {

const char kDaemonPrefix[] = "lircd";

} // namespace

SourceKind KindOfEntry(const std::string& entry)
{
	if (entry == kDaemonPrefix || entry.rfind(std::string(kDaemonPrefix) + ":", 0) == 0)
		return SourceKind::kDaemonSocket;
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
