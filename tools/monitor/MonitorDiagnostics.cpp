#include "MonitorDiagnostics.h"

#include <grp.h>
#include <sys/stat.h>

namespace {

const char* const kPrefix = "tovaris-monitor: ";
const char* const kStillSearching = " Still searching.";

} // namespace

void MonitorDiagnostics::SearchPassEnded(const std::vector<SerPortDeviceResult>& devices)
{
	if (devices.empty()) {
		if (!fToldEmptyList) {
			fprintf(fStream,
				"%sno serial port found, no /dev/lirc device, no remote among the input devices and "
				"no LIRC daemon socket. Plug in "
				"the receiver, or name its device in TOVARIS_SERIAL_PORTS (paths separated by "
				"colons).%s\n",
				kPrefix, kStillSearching);
		}
		fToldEmptyList = true;
		fLastPass.clear();
		return;
	}
	fToldEmptyList = false;

	std::map<std::string, status_t> pass;
	for (const SerPortDeviceResult& device : devices) {
		auto last = fLastPass.find(device.name);
		if (last == fLastPass.end() || last->second != device.status)
			_TellDevice(device);
		pass[device.name] = device.status;
	}
	fLastPass.swap(pass);
}

void MonitorDiagnostics::_TellDevice(const SerPortDeviceResult& device)
{
	const char* name = device.name.c_str();
	if (device.status == B_NAME_TOO_LONG && device.name.empty()) {
		fprintf(fStream, "%san entry of TOVARIS_SERIAL_PORTS is too long to be a device path.%s\n",
			kPrefix, kStillSearching);
		return;
	}
	switch (KindOfEntry(device.name)) {
		case SourceKind::kSerialPort:
			_TellSerialPort(name, device.status);
			break;
		case SourceKind::kKernelDevice:
			_TellKernelDevice(name, device.status);
			break;
		case SourceKind::kDaemonSocket:
			_TellDaemon(DaemonSocketPath(device.name), device.status);
			break;
		case SourceKind::kInputDevice:
			_TellInputDevice(InputDevicePath(device.name), device.status);
			break;
	}
}

void MonitorDiagnostics::_TellSerialPort(const char* name, status_t status)
{
	switch (status) {
		case B_OK:
			fprintf(fStream, "%sno IRman answered on %s.%s\n", kPrefix, name, kStillSearching);
			break;
		case B_DEV_INVALID_IOCTL:
			fprintf(fStream, "%s%s is not a serial device.%s\n", kPrefix, name, kStillSearching);
			break;
		default:
			_TellOpenError(name, status);
			break;
	}
}

void MonitorDiagnostics::_TellKernelDevice(const char* name, status_t status)
{
	switch (status) {
		case B_UNSUPPORTED:
			fprintf(fStream,
				"%s%s cannot receive decoded key codes (it only sends, or gives raw pulses; a "
				"LIRC daemon can decode those).%s\n",
				kPrefix, name, kStillSearching);
			break;
		case B_DEV_INVALID_IOCTL:
			fprintf(fStream, "%s%s is not a lirc device.%s\n", kPrefix, name, kStillSearching);
			break;
		default:
			_TellOpenError(name, status);
			break;
	}
}

void MonitorDiagnostics::_TellDaemon(const std::string& socket, status_t status)
{
	const char* name = socket.c_str();
	switch (status) {
		case B_ENTRY_NOT_FOUND:
			fprintf(fStream, "%sno LIRC daemon socket at %s (is lircd running?).%s\n", kPrefix,
				name, kStillSearching);
			break;
		case B_PERMISSION_DENIED:
			fprintf(fStream, "%scannot connect to the LIRC daemon at %s: permission denied. %s%s\n",
				kPrefix, name, _PermissionAdvice(socket).c_str(), kStillSearching);
			break;
		case B_TIMED_OUT:
			fprintf(fStream, "%sthe LIRC daemon at %s does not answer.%s\n", kPrefix, name,
				kStillSearching);
			break;
		case B_NAME_TOO_LONG:
			fprintf(fStream, "%sthe socket path %s is too long.%s\n", kPrefix, name,
				kStillSearching);
			break;
		case B_ERROR:
			fprintf(fStream, "%sno LIRC daemon serves %s (it has stopped?).%s\n", kPrefix, name,
				kStillSearching);
			break;
		case B_BAD_REPLY:
			fprintf(fStream, "%s%s answers, but not as a LIRC daemon does.%s\n", kPrefix, name,
				kStillSearching);
			break;
		default:
			fprintf(fStream, "%scannot use the LIRC daemon at %s: %s.%s\n", kPrefix, name,
				strerror_status(status), kStillSearching);
			break;
	}
}

void MonitorDiagnostics::_TellInputDevice(const std::string& path, status_t status)
{
	const char* name = path.c_str();
	switch (status) {
		case B_DEV_INVALID_IOCTL:
			fprintf(fStream, "%s%s is not an input device.%s\n", kPrefix, name, kStillSearching);
			break;
		case B_UNSUPPORTED:
			fprintf(fStream, "%s%s has no keys.%s\n", kPrefix, name, kStillSearching);
			break;
		case B_BUSY:
			fprintf(fStream, "%s%s is held by another program, which takes its keys.%s\n", kPrefix,
				name, kStillSearching);
			break;
		case B_PERMISSION_DENIED:
			fprintf(fStream,
				"%scannot open %s: permission denied. %s Or let the desktop's user have the "
				"remote with a udev rule that tags it \"uaccess\" (see the README).%s\n",
				kPrefix, name, _PermissionAdvice(path).c_str(), kStillSearching);
			break;
		default:
			_TellOpenError(name, status);
			break;
	}
}

void MonitorDiagnostics::_TellOpenError(const char* name, status_t status)
{
	switch (status) {
		case B_PERMISSION_DENIED:
			fprintf(fStream, "%scannot open %s: permission denied. %s%s\n", kPrefix, name,
				_PermissionAdvice(name).c_str(), kStillSearching);
			break;
		case B_BUSY:
			fprintf(fStream, "%s%s is in use by another program.%s\n", kPrefix, name,
				kStillSearching);
			break;
		case B_ENTRY_NOT_FOUND:
			fprintf(fStream, "%s%s: no such device.%s\n", kPrefix, name, kStillSearching);
			break;
		default:
			fprintf(fStream, "%scannot open %s: %s.%s\n", kPrefix, name, strerror_status(status),
				kStillSearching);
			break;
	}
}

std::string MonitorDiagnostics::_PermissionAdvice(const std::string& device)
{
	struct stat info;
	if (stat(device.c_str(), &info) == 0
		&& (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP)) {
		group* owner = getgrgid(info.st_gid);
		if (owner != nullptr) {
			return std::string("Your account needs to be in the group \"") + owner->gr_name
				+ "\" that owns it (sudo usermod -a -G " + owner->gr_name
				+ " $USER, then log in again).";
		}
	}
	if (stat(device.c_str(), &info) == 0 && (info.st_mode & (S_IRGRP | S_IWGRP)) == 0)
		return "Its permissions let no group open it; ask the administrator for access.";
	if (device.rfind("/dev/input/", 0) == 0)
		return "Your account needs to be in the group that owns it (input on most systems; then "
			   "log in again).";
	if (KindOfEntry(device) == SourceKind::kSerialPort)
		return "Your account needs to be in the group that owns it (dialout on most systems; then "
			   "log in again).";
	return "Your account needs to be in the group that owns it (then log in again).";
}

void MonitorDiagnostics::ReceiverFound(const char* device)
{
	fprintf(fStream, "%sthe receiver answered on %s.\n", kPrefix, device);
	fLastPass.clear();
	fToldEmptyList = false;
	fToldLost = false;
}

void MonitorDiagnostics::ReadFailed(const char* device, status_t error)
{
	if (fToldLost)
		return;
	fToldLost = true;
	fprintf(fStream, "%slost the receiver on %s (%s). Searching for it again.\n", kPrefix, device,
		strerror_status(error));
}
