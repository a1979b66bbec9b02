// Remotes the kernel sees as keys (USB and radio dongles, Bluetooth remotes, infrared receivers
// with a keymap) as a key source: an input device, /dev/input/eventN, set up through libevdev.
// Its keys go up and down, so it tells releases itself; while it is held its keys reach no other
// program.
#pragma once

#include "KeySource.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Which remote a device is: the same for every remote of one model, on any port or path.
struct InputIdentity {
	uint16 bus = 0;
	uint16 vendor = 0;
	uint16 product = 0;
};

// The first byte of every input device's code. The kernel lirc source's first byte is a protocol
// number, far below it.
constexpr uchar kInputCodeTag = 0xe7;

// The code of a key: kInputCodeTag, then the five most significant bytes of the 64-bit FNV-1a
// hash of bus, vendor and product (16 bits each, little-endian), a byte that says what the key
// value is (1: the scancode the device reported with MSC_SCAN, 2: the key code) and the value
// (32 bits, little-endian).
KeyCode InputFingerprint(const InputIdentity& identity, bool scancode, uint32 value);

// What the keys of a device make it, for the search.
enum class InputKeys {
	// No key of a remote (a mouse, a power button, a lid switch), or a game controller's.
	kNone,
	// Media or navigation keys and no letter keys.
	kRemote,
	// Letter keys: a keyboard, never taken unless named.
	kKeyboard,
};
InputKeys JudgeKeys(const std::function<bool(unsigned int code)>& hasKey);

// The events of a device as read from `descriptor` (taken over, non-blocking): records of
// struct input_event. Tests stand in for the device with a pipe.
std::unique_ptr<KeySource> MakeEvdevSource(int descriptor, const InputIdentity& identity);

struct InputDeviceInfo {
	std::string name;
	InputIdentity identity;
	InputKeys keys = InputKeys::kNone;
};

// Opens the device at `path` and asks it what it is. B_OK; B_DEV_INVALID_IOCTL for something
// that does not answer as an input device; open(2)'s error as a status (B_PERMISSION_DENIED,
// B_ENTRY_NOT_FOUND, ...).
status_t ProbeInputDevice(const char* path, InputDeviceInfo* info);

// Opens the device at `path` whatever its keys and takes them for itself (EVIOCGRAB). Results as
// ProbeInputDevice; B_UNSUPPORTED for a device without keys, B_BUSY when another program has
// taken them.
status_t OpenEvdevSource(const char* path, std::unique_ptr<KeySource>* source);

// The folder of input devices searched: TOVARIS_INPUT_DEVICES when set, else /dev/input.
std::string InputFolder();
// Whether the search looks at input devices: always without TOVARIS_SERIAL_PORTS, and with it
// when TOVARIS_INPUT_DEVICES is set.
bool SearchesInputDevices();

// The folder of the kernel's remote-control class: TOVARIS_RC_CLASS when set, else /sys/class/rc
// for the machine's own input folder and none ("") for another.
std::string RemoteControlClass();

// The remotes among the devices "eventN" of `folder`, as "evdev:PATH" entries in the order of
// their numbers: the devices of the kernel's remote-control class (the events rcN/inputM/eventK
// under `rcClass`; none when it is empty) unless they have letter keys, and the devices whose keys
// are a remote's. A device that cannot be opened is listed when it may be a remote, so that the
// search says why it cannot use it.
std::vector<std::string> InputRemotes(const std::string& folder, const std::string& rcClass);

// Tells of remotes plugged in without looking again: a descriptor that turns readable when a
// device comes, or gets its mode, in a folder the search looks in (the input folder when it is
// searched, and the folder of each device named, a link's and its target's). A folder that is
// missing is watched for through its parent, until the next Update finds it.
class InputFolderWatch {
public:
	InputFolderWatch();
	~InputFolderWatch();
	InputFolderWatch(const InputFolderWatch&) = delete;
	InputFolderWatch& operator=(const InputFolderWatch&) = delete;

	// Watches the folders for the receiver list `entries`, and no longer those of an earlier list
	// or that have appeared since.
	void Update(const std::vector<std::string>& entries);
	// -1 when nothing can be watched.
	int Descriptor() const { return fWatches.empty() ? -1 : fDescriptor; }

private:
	int fDescriptor = -1;
	// The watched folder to inotify's watch descriptor.
	std::map<std::string, int> fWatches;
};
