/*
 * Turns the status a device gave in a search pass into a sentence, a short text and a rank.
 * DiagnoseDevice hands the entry to the function for its kind, which words the statuses that mean
 * something special there and, except for the daemon, leaves the rest to OpenError. Permission and
 * busy cases look further, at the file's mode and group and at the open descriptors under /proc,
 * so their text describes the moment of the call, not that of the failed open. SearchStatusText
 * runs this over a whole pass and keeps the highest rank.
 */
#include "ReceiverDiagnosis.h"

#include <Errors.h>

#include <cctype>
#include <dirent.h>
#include <fstream>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// SearchStatusText compares these as numbers, so their order decides which device is shown.
// kRankNone never displaces the "Searching receiver" line.
enum {
	kRankNone = 0,
	kRankOther = 1,
	kRankBusy = 2,
	kRankPermission = 3,
};

ReceiverDiagnosis Make(const std::string& detail, const std::string& status, int rank)
{
	return ReceiverDiagnosis{detail, status, rank};
}

// The group whose members may open `device`, when its mode lets a group read and write it.
std::string OwningGroup(const std::string& device)
{
	struct stat info;
	// Both bits are needed: 0660 passes, 0640 does not, as joining that group would give no right
	// to write.
	if (stat(device.c_str(), &info) != 0
		|| (info.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
		return std::string();
	// A group id that the group database does not list gives null, and so an empty name.
	group* owner = getgrgid(info.st_gid);
	return owner != nullptr ? owner->gr_name : std::string();
}

// False as well when stat fails. An empty OwningGroup with false here therefore means that the
// group could not be learned or has only one of the two rights, and the callers fall back on the
// usual group names.
bool NoGroupMayOpen(const std::string& device)
{
	struct stat info;
	return stat(device.c_str(), &info) == 0 && (info.st_mode & (S_IRGRP | S_IWGRP)) == 0;
}

std::string PermissionAdvice(const std::string& device, SourceKind kind)
{
	std::string group = OwningGroup(device);
	if (!group.empty()) {
		return "Your account needs to be in the group \"" + group
			+ "\" that owns it (sudo usermod -a -G " + group + " $USER, then log in again).";
	}
	if (NoGroupMayOpen(device))
		return "Its permissions let no group open it; ask the administrator for access.";
	// A bare /dev/input/event3 in the list, without "evdev:", has the serial kind; the path test,
	// made first, keeps it from getting the dialout advice.
	if (kind == SourceKind::kInputDevice || device.rfind("/dev/input/", 0) == 0)
		return "Your account needs to be in the group that owns it (input on most systems; then "
			   "log in again).";
	if (kind == SourceKind::kSerialPort)
		return "Your account needs to be in the group that owns it (dialout on most systems; then "
			   "log in again).";
	return "Your account needs to be in the group that owns it (then log in again).";
}

std::string PermissionStatus(const std::string& device, SourceKind kind)
{
	std::string group = OwningGroup(device);
	// The usual group is named only where the device's own could not be told and its mode does not
	// rule groups out. A mode such as 0600 leaves the name empty and ends in the administrator
	// text.
	if (group.empty() && !NoGroupMayOpen(device) && kind == SourceKind::kSerialPort)
		group = "dialout";
	if (group.empty() && !NoGroupMayOpen(device) && kind == SourceKind::kInputDevice)
		group = "input";
	if (!group.empty())
		return "No permission for " + device + " (join \"" + group + "\")";
	if (NoGroupMayOpen(device))
		return "No permission for " + device + " (ask the administrator)";
	return "No permission for " + device;
}

// What open(2) can say of any device.
ReceiverDiagnosis OpenError(const std::string& name, SourceKind kind, status_t status)
{
	switch (status) {
		case B_PERMISSION_DENIED:
			return Make("cannot open " + name + ": permission denied. "
					+ PermissionAdvice(name, kind),
				PermissionStatus(name, kind), kRankPermission);
		case B_BUSY: {
			// Walks /proc, and finds nothing when this account may not list the holder's
			// descriptors; the text then names no program.
			std::string holder = HolderOf(name);
			std::string by = holder.empty() ? "another program" : holder;
			return Make(name + " is in use by " + by + ".", name + " is in use by " + by,
				kRankBusy);
		}
		// An absent device ranks with a silent one, so a listed port that is unplugged does not
		// hide the search text.
		case B_ENTRY_NOT_FOUND:
			return Make(name + ": no such device.", name + ": no such device", kRankNone);
		default:
			return Make("cannot open " + name + ": " + strerror_status(status) + ".",
				"Cannot open " + name + " (" + strerror_status(status) + ")", kRankOther);
	}
}

ReceiverDiagnosis SerialPort(const std::string& name, status_t status)
{
	switch (status) {
		// The port opened without an error; it is diagnosed all the same because the probe got no
		// answer from it.
		case B_OK:
			return Make("no IRman answered on " + name + ".", "No IRman answered on " + name,
				kRankNone);
		case B_DEV_INVALID_IOCTL:
			return Make(name + " is not a serial device.", name + " is not a serial device",
				kRankOther);
		default:
			return OpenError(name, SourceKind::kSerialPort, status);
	}
}

ReceiverDiagnosis KernelDevice(const std::string& name, status_t status)
{
	switch (status) {
		case B_UNSUPPORTED:
			return Make(name
					+ " cannot receive decoded key codes (it only sends, or gives raw pulses; a "
					  "LIRC daemon can decode those).",
				name + " cannot decode key codes", kRankOther);
		case B_DEV_INVALID_IOCTL:
			return Make(name + " is not a lirc device.", name + " is not a lirc device",
				kRankOther);
		default:
			return OpenError(name, SourceKind::kKernelDevice, status);
	}
}

ReceiverDiagnosis Daemon(const std::string& socket, status_t status)
{
	const std::string at = "the LIRC daemon at " + socket;
	switch (status) {
		case B_ENTRY_NOT_FOUND:
			return Make("no LIRC daemon socket at " + socket + " (is lircd running?).",
				"No LIRC daemon at " + socket, kRankNone);
		case B_PERMISSION_DENIED:
			return Make("cannot connect to " + at + ": permission denied. "
					+ PermissionAdvice(socket, SourceKind::kDaemonSocket),
				PermissionStatus(socket, SourceKind::kDaemonSocket), kRankPermission);
		case B_TIMED_OUT:
			return Make(at + " does not answer.",
				"The LIRC daemon at " + socket + " does not answer", kRankOther);
		case B_NAME_TOO_LONG:
			return Make("the socket path " + socket + " is too long.",
				"The socket path " + socket + " is too long", kRankOther);
		case B_ERROR:
			return Make("no LIRC daemon serves " + socket + " (it has stopped?).",
				"No LIRC daemon serves " + socket, kRankOther);
		case B_BAD_REPLY:
			return Make(socket + " answers, but not as a LIRC daemon does.",
				socket + " is no LIRC daemon", kRankOther);
		default:
			return Make("cannot use " + at + ": " + strerror_status(status) + ".",
				"Cannot use " + at + " (" + strerror_status(status) + ")", kRankOther);
	}
}

ReceiverDiagnosis InputDevice(const std::string& path, status_t status)
{
	switch (status) {
		case B_DEV_INVALID_IOCTL:
			return Make(path + " is not an input device.", path + " is not an input device",
				kRankOther);
		case B_UNSUPPORTED:
			return Make(path + " has no keys.", path + " has no keys", kRankOther);
		case B_BUSY: {
			std::string holder = HolderOf(path);
			std::string by = holder.empty() ? "another program" : holder;
			return Make(path + " is held by " + by + ", which takes its keys.",
				path + " is held by " + by, kRankBusy);
		}
		case B_PERMISSION_DENIED:
			return Make("cannot open " + path + ": permission denied. "
					+ PermissionAdvice(path, SourceKind::kInputDevice)
					+ " Or let the desktop's user have the remote with a udev rule that tags it "
					  "\"uaccess\" (see the README).",
				PermissionStatus(path, SourceKind::kInputDevice), kRankPermission);
		default:
			return OpenError(path, SourceKind::kInputDevice, status);
	}
}

bool AllDigits(const char* text)
{
	if (*text == '\0')
		return false;
	for (; *text != '\0'; text++) {
		if (!isdigit((unsigned char)*text))
			return false;
	}
	return true;
}

} // namespace

ReceiverDiagnosis DiagnoseDevice(SourceKind kind, const std::string& name, status_t status)
{
	// Tested before the kind: an empty name sorts as a serial port, whose text would have a gap
	// where the path belongs.
	if (status == B_NAME_TOO_LONG && name.empty()) {
		return Make("an entry of TOVARIS_SERIAL_PORTS is too long to be a device path.",
			"An entry of TOVARIS_SERIAL_PORTS is too long", kRankOther);
	}
	switch (kind) {
		case SourceKind::kSerialPort:
			return SerialPort(name, status);
		case SourceKind::kKernelDevice:
			return KernelDevice(name, status);
		case SourceKind::kDaemonSocket:
			return Daemon(DaemonSocketPath(name), status);
		case SourceKind::kInputDevice:
			return InputDevice(InputDevicePath(name), status);
	}
	return OpenError(name, kind, status);
}

ReceiverDiagnosis DiagnoseEmptyList()
{
	return Make("no serial port found, no /dev/lirc device, no remote among the input devices and "
				"no LIRC daemon socket. Plug in the receiver, or name its device in "
				"TOVARIS_SERIAL_PORTS (paths separated by colons).",
		"No receiver: no serial port, lirc device, input remote or LIRC daemon", kRankNone);
}

std::string SearchedKinds(const std::vector<SerPortDeviceResult>& devices)
{
	std::string kinds;
	auto add = [&](const std::string& kind) {
		if (kinds.find(kind) != std::string::npos)
			return;
		if (!kinds.empty())
			kinds += ", ";
		kinds += kind;
	};
	for (const SerPortDeviceResult& device : devices) {
		switch (KindOfEntry(device.name)) {
			case SourceKind::kSerialPort:
				// Several ports add this once: /dev/ttyUSB0, /dev/ttyUSB1 and a daemon give
				// "IRMAN, LIRC daemon".
				add("IRMAN");
				break;
			case SourceKind::kKernelDevice:
				add(device.name);
				break;
			case SourceKind::kDaemonSocket:
				add("LIRC daemon");
				break;
			case SourceKind::kInputDevice:
				add(InputDevicePath(device.name));
				break;
		}
	}
	return kinds.empty() ? "IRMAN" : kinds;
}

std::string SearchStatusText(const std::vector<SerPortDeviceResult>& devices)
{
	if (devices.empty())
		return DiagnoseEmptyList().status;
	ReceiverDiagnosis best;
	for (const SerPortDeviceResult& device : devices) {
		ReceiverDiagnosis diagnosis = DiagnoseDevice(KindOfEntry(device.name), device.name,
			device.status);
		// Strictly greater, so the first of equals stays: ranks 0, 2, 3, 3 in list order show the
		// third device. best starts at rank 0, so a pass of silent or absent devices leaves it
		// empty.
		if (diagnosis.rank > best.rank)
			best = diagnosis;
	}
	if (best.rank > kRankNone)
		return best.status;
	return "Searching receiver (" + SearchedKinds(devices) + ")";
}

std::string HolderOf(const std::string& path)
{
	struct stat wanted;
	if (stat(path.c_str(), &wanted) != 0)
		return std::string();
	DIR* processes = opendir("/proc");
	if (processes == nullptr)
		return std::string();
	std::string holder;
	pid_t self = getpid();
	while (dirent* process = readdir(processes)) {
		// Skips what is no process folder, and this process, which would name itself if it had the
		// device open.
		if (!AllDigits(process->d_name) || atoi(process->d_name) == self)
			continue;
		std::string folder = std::string("/proc/") + process->d_name;
		DIR* descriptors = opendir((folder + "/fd").c_str());
		// Another account's descriptors can usually not be listed, and a process may end during
		// the walk; neither stops the search.
		if (descriptors == nullptr)
			continue;
		bool holds = false;
		while (dirent* descriptor = readdir(descriptors)) {
			// stat follows the descriptor's link to the open file. Comparing device and inode
			// instead of paths finds the holder even when it opened the file under another name,
			// such as a link.
			struct stat info;
			if (AllDigits(descriptor->d_name)
				&& stat((folder + "/fd/" + descriptor->d_name).c_str(), &info) == 0
				&& info.st_dev == wanted.st_dev && info.st_ino == wanted.st_ino) {
				holds = true;
				break;
			}
		}
		closedir(descriptors);
		if (!holds)
			continue;
		std::string name;
		// getline drops the newline that ends comm. A process gone by now leaves the name empty
		// and gives "a program (process 1234)".
		std::getline(std::ifstream(folder + "/comm"), name);
		holder = (name.empty() ? std::string("a program") : name) + " (process " + process->d_name
			+ ")";
		break;
	}
	closedir(processes);
	return holder;
}
