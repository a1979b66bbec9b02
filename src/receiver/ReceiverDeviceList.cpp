#include "ReceiverDeviceList.h"

#include "EvdevSource.h"
#include "KeySource.h"

#include <SerialPort.h>
#include <StorageDefs.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

namespace {

// lirc0 before lirc10.
bool LircLess(const std::string& a, const std::string& b)
{
	if (a.size() != b.size())
		return a.size() < b.size();
	return a < b;
}

// The serial kit's list, whole: an entry longer than a path is kept, so that the search can tell
// it apart from the end of the list.
std::vector<std::string> SerialKitList()
{
	std::vector<std::string> names;
	BSerialPort ports;
	std::vector<char> name(B_PATH_NAME_LENGTH);
	int32 count = ports.CountDevices();
	for (int32 index = 0; index < count;) {
		status_t status = ports.GetDeviceName(index, name.data(), name.size());
		if (status == B_NAME_TOO_LONG) {
			name.resize(name.size() * 2);
			continue;
		}
		if (status != B_OK)
			break;
		names.push_back(name.data());
		index++;
	}
	return names;
}

} // namespace

std::vector<std::string> ReceiverDeviceList()
{
	std::vector<std::string> pieces = SerialKitList();
	std::vector<std::string> entries;
	// The colon of "lircd:PATH" and "evdev:PATH" is also the list's separator: the path is the
	// next piece.
	for (size_t i = 0; i < pieces.size(); i++) {
		if ((pieces[i] == "lircd" || pieces[i] == "evdev") && i + 1 < pieces.size()) {
			entries.push_back(pieces[i] + ":" + pieces[i + 1]);
			i++;
		} else {
			entries.push_back(pieces[i]);
		}
	}
	if (getenv(TOVARIS_SERIAL_PORTS_VARIABLE) != nullptr) {
		// A stand-in folder of input devices is searched after the named entries.
		if (SearchesInputDevices()) {
			std::vector<std::string> remotes = InputRemotes(InputFolder(), RemoteControlClass());
			entries.insert(entries.end(), remotes.begin(), remotes.end());
		}
		return entries;
	}

	std::vector<std::string> lircDevices;
	if (DIR* directory = opendir("/dev")) {
		while (dirent* entry = readdir(directory)) {
			std::string device = std::string("/dev/") + entry->d_name;
			if (KindOfEntry(device) == SourceKind::kKernelDevice)
				lircDevices.push_back(device);
		}
		closedir(directory);
	}
	std::sort(lircDevices.begin(), lircDevices.end(), LircLess);
	entries.insert(entries.end(), lircDevices.begin(), lircDevices.end());
	std::vector<std::string> remotes = InputRemotes(InputFolder(), RemoteControlClass());
	entries.insert(entries.end(), remotes.begin(), remotes.end());

	struct stat info;
	if (stat(kDefaultDaemonSocket, &info) == 0 && S_ISSOCK(info.st_mode))
		entries.push_back(std::string("lircd:") + kDefaultDaemonSocket);
	return entries;
}
