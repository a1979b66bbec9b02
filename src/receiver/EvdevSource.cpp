#include "EvdevSource.h"

#include "KeyNames.h"

#include <libevdev/libevdev.h>

#include <Path.h>
#include <SerialPort.h>
#include <SupportDefs.h>
#include <Timeout.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <linux/input.h>
#include <map>
#include <poll.h>
#include <sstream>
#include <sys/inotify.h>
#include <unistd.h>

using BPrivate::PollTimeout;

namespace {

const char* const kDefaultInputFolder = "/dev/input";
const char* const kInputFolderVariable = "TOVARIS_INPUT_DEVICES";
const char* const kRemoteControlClassVariable = "TOVARIS_RC_CLASS";
const char* const kRemoteControlClass = "/sys/class/rc";
// A device hands over whole records; a read takes at most this many, so that one that streams
// without end cannot hold the caller.
const int kEventsPerRead = 64;

// Keys a remote has and a mouse, a power button or a laptop's lid does not.
const unsigned int kRemoteKeys[] = {KEY_PLAYPAUSE, KEY_PLAY, KEY_PAUSE, KEY_PLAYCD, KEY_PAUSECD,
	KEY_STOP, KEY_STOPCD, KEY_NEXTSONG, KEY_PREVIOUSSONG, KEY_FASTFORWARD, KEY_REWIND, KEY_RECORD,
	KEY_VOLUMEUP, KEY_VOLUMEDOWN, KEY_MUTE, KEY_OK, KEY_SELECT, KEY_MENU, KEY_BACK, KEY_EXIT,
	KEY_CHANNELUP, KEY_CHANNELDOWN, KEY_INFO, KEY_EPG, KEY_NUMERIC_0, KEY_RED, KEY_GREEN,
	KEY_YELLOW, KEY_BLUE};
const unsigned int kLetterKeys[] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
	KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R, KEY_S, KEY_T, KEY_U, KEY_V,
	KEY_W, KEY_X, KEY_Y, KEY_Z};

status_t StatusOfOpen(int error)
{
	// The answers of something that has no input requests.
	if (error == ENOTTY || error == EINVAL)
		return B_DEV_INVALID_IOCTL;
	return status_from_errno(error);
}

class EvdevSource : public KeySource {
public:
	EvdevSource(int descriptor, const InputIdentity& identity, libevdev* device = nullptr)
		: fDescriptor(descriptor),
		  fIdentity(identity),
		  fDevice(device)
	{
	}

	~EvdevSource() override
	{
		// Closing gives the keys back too; libevdev is told first so that it knows.
		if (fDevice != nullptr) {
			libevdev_grab(fDevice, LIBEVDEV_UNGRAB);
			libevdev_free(fDevice);
		}
		close(fDescriptor);
	}

	bool TellsReleases() const override { return true; }

	status_t Wait(bigtime_t timeout, std::vector<KeyCode>* codes) override
	{
		std::vector<KeyEvent> events;
		status_t status = WaitForEvents(timeout, &events);
		for (const KeyEvent& event : events) {
			if (!event.released)
				codes->push_back(event.code);
		}
		return status;
	}

	status_t WaitForEvents(bigtime_t timeout, std::vector<KeyEvent>* events) override
	{
		if (fLost != B_OK)
			return fLost;
		pollfd entries[2] = {{fDescriptor, POLLIN, 0}, {WakeDescriptor(), POLLIN, 0}};
		int ready = poll(entries, WakeDescriptor() >= 0 ? 2 : 1, PollTimeout(timeout));
		if (ready < 0)
			return errno == EINTR ? B_OK : _Lose(events, status_from_errno(errno));
		if (ready == 0 || entries[0].revents == 0)
			return B_OK;
		if ((entries[0].revents & POLLIN) == 0)
			return _Lose(events, status_from_errno(ENODEV));

		input_event records[kEventsPerRead];
		ssize_t length = read(fDescriptor, records, sizeof(records));
		if (length < 0) {
			if (errno == EAGAIN || errno == EINTR)
				return B_OK;
			// ENODEV: the remote was unplugged.
			return _Lose(events, status_from_errno(errno));
		}
		// The device is gone (the test's FIFO closed by its writer).
		if (length == 0)
			return _Lose(events, status_from_errno(ENODEV));
		// The kernel never splits a record.
		if (length % sizeof(input_event) != 0)
			return B_OK;
		for (ssize_t i = 0; i < length / (ssize_t)sizeof(input_event); i++)
			_Take(records[i], events);
		return B_OK;
	}

private:
	void _Take(const input_event& event, std::vector<KeyEvent>* events)
	{
		if (event.type == EV_SYN) {
			if (event.code == SYN_DROPPED) {
				fDropping = true;
			} else if (event.code == SYN_REPORT && fDropping) {
				// What happened meanwhile is lost, the held key's release perhaps: it is
				// released now, and if it is still down its next repeat presses it again.
				fDropping = false;
				_ReleaseHeld(events);
			}
			fScancodeSeen = false;
			return;
		}
		if (fDropping)
			return;
		if (event.type == EV_MSC && event.code == MSC_SCAN) {
			fScancode = (uint32)event.value;
			fScancodeSeen = true;
			return;
		}
		if (event.type != EV_KEY)
			return;
		switch (event.value) {
			case 1: {
				KeyCode code = fScancodeSeen ? InputFingerprint(fIdentity, true, fScancode)
											 : InputFingerprint(fIdentity, false, event.code);
				// The kernel's auto-repeats carry no scancode: they take the press's code.
				fPressed[event.code] = code;
				fHeld = event.code;
				fHeldCode = code;
				if (const char* name = libevdev_event_code_get_name(EV_KEY, event.code))
					RememberKeyName(code.data(), name);
				events->push_back({code, false});
				break;
			}
			case 2: {
				auto pressed = fPressed.find(event.code);
				KeyCode code = pressed != fPressed.end()
					? pressed->second
					: InputFingerprint(fIdentity, false, event.code);
				fHeld = event.code;
				fHeldCode = code;
				events->push_back({code, false});
				break;
			}
			case 0:
				fPressed.erase(event.code);
				// A key let go while another one, pressed later, is still down leaves that one
				// held.
				if (fHeld == (int)event.code)
					_ReleaseHeld(events);
				break;
		}
	}

	void _ReleaseHeld(std::vector<KeyEvent>* events)
	{
		if (fHeld < 0)
			return;
		fHeld = -1;
		events->push_back({fHeldCode, true});
	}

	status_t _Lose(std::vector<KeyEvent>* events, status_t error)
	{
		_ReleaseHeld(events);
		fLost = error;
		return error;
	}

	int fDescriptor;
	InputIdentity fIdentity;
	libevdev* fDevice;
	status_t fLost = B_OK;
	bool fDropping = false;
	bool fScancodeSeen = false;
	uint32 fScancode = 0;
	// The code of each key that is down, as its press gave it.
	std::map<unsigned int, KeyCode> fPressed;
	int fHeld = -1;
	KeyCode fHeldCode{};
};

// The device at `path` set up by libevdev, open without blocking.
status_t OpenDevice(const char* path, int* descriptor, libevdev** device)
{
	*descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
	if (*descriptor < 0)
		return status_from_errno(errno);
	int result = libevdev_new_from_fd(*descriptor, device);
	if (result < 0) {
		close(*descriptor);
		*descriptor = -1;
		return StatusOfOpen(-result);
	}
	return B_OK;
}

InputDeviceInfo InfoOf(libevdev* device)
{
	InputDeviceInfo info;
	const char* name = libevdev_get_name(device);
	info.name = name != nullptr ? name : "";
	info.identity.bus = (uint16)libevdev_get_id_bustype(device);
	info.identity.vendor = (uint16)libevdev_get_id_vendor(device);
	info.identity.product = (uint16)libevdev_get_id_product(device);
	info.keys = JudgeKeys(
		[device](unsigned int code) { return libevdev_has_event_code(device, EV_KEY, code); });
	return info;
}

// "event12" gives 12; -1 for any other name.
int EventNumber(const std::string& name)
{
	if (name.size() <= 5 || name.compare(0, 5, "event") != 0)
		return -1;
	int number = 0;
	for (size_t i = 5; i < name.size(); i++) {
		if (name[i] < '0' || name[i] > '9' || number > 100000)
			return -1;
		number = number * 10 + (name[i] - '0');
	}
	return number;
}

// The folder of `path`; the root's is the root.
std::string FolderOf(const std::string& path)
{
	BPath parent;
	return BPath(path.c_str()).GetParent(&parent) == B_OK ? parent.Path() : path;
}

std::vector<std::string> Entries(const std::string& folder)
{
	std::vector<std::string> names;
	if (DIR* directory = opendir(folder.c_str())) {
		while (dirent* entry = readdir(directory))
			names.push_back(entry->d_name);
		closedir(directory);
	}
	return names;
}

// The event devices of the kernel's remote-control class: rcN/inputM/eventK.
std::vector<std::string> RemoteControlEvents(const std::string& rcClass)
{
	std::vector<std::string> events;
	for (const std::string& rc : Entries(rcClass)) {
		if (rc.rfind("rc", 0) != 0)
			continue;
		for (const std::string& input : Entries(rcClass + "/" + rc)) {
			if (input.rfind("input", 0) != 0)
				continue;
			for (const std::string& event : Entries(rcClass + "/" + rc + "/" + input)) {
				if (EventNumber(event) >= 0)
					events.push_back(event);
			}
		}
	}
	return events;
}

// What the kernel says of the keys of /dev/input/`event` to anyone: its key bits in hexadecimal
// words, the highest first. kRemote when it cannot be read, so that the device is tried.
InputKeys JudgeKeysFromSystem(const std::string& event)
{
	std::ifstream in("/sys/class/input/" + event + "/device/capabilities/key");
	std::vector<unsigned long long> words;
	std::string word;
	while (in >> word)
		words.push_back(strtoull(word.c_str(), nullptr, 16));
	if (words.empty())
		return InputKeys::kRemote;
	std::reverse(words.begin(), words.end());
	return JudgeKeys([&words](unsigned int code) {
		size_t index = code / 64;
		return index < words.size() && (words[index] >> (code % 64) & 1) != 0;
	});
}

} // namespace

KeyCode InputFingerprint(const InputIdentity& identity, bool scancode, uint32 value)
{
	uint8 bytes[] = {(uint8)identity.bus, (uint8)(identity.bus >> 8), (uint8)identity.vendor,
		(uint8)(identity.vendor >> 8), (uint8)identity.product, (uint8)(identity.product >> 8),
		(uint8)(scancode ? 1 : 2), (uint8)value, (uint8)(value >> 8), (uint8)(value >> 16),
		(uint8)(value >> 24)};
	uint64 hash = Fnv1a64(bytes, sizeof(bytes));
	KeyCode code;
	code[0] = kInputCodeTag;
	for (size_t i = 1; i < code.size(); i++)
		code[i] = (uchar)(hash >> (64 - 8 * i));
	return code;
}

InputKeys JudgeKeys(const std::function<bool(unsigned int code)>& hasKey)
{
	for (unsigned int key : kLetterKeys) {
		if (hasKey(key))
			return InputKeys::kKeyboard;
	}
	// A game controller may have a media key (a share button is KEY_RECORD); it is no remote.
	if (hasKey(BTN_GAMEPAD) || hasKey(BTN_JOYSTICK))
		return InputKeys::kNone;
	for (unsigned int key : kRemoteKeys) {
		if (hasKey(key))
			return InputKeys::kRemote;
	}
	return InputKeys::kNone;
}

std::unique_ptr<KeySource> MakeEvdevSource(int descriptor, const InputIdentity& identity)
{
	return std::make_unique<EvdevSource>(descriptor, identity);
}

status_t ProbeInputDevice(const char* path, InputDeviceInfo* info)
{
	int descriptor = -1;
	libevdev* device = nullptr;
	status_t status = OpenDevice(path, &descriptor, &device);
	if (status != B_OK)
		return status;
	*info = InfoOf(device);
	libevdev_free(device);
	close(descriptor);
	return B_OK;
}

status_t OpenEvdevSource(const char* path, std::unique_ptr<KeySource>* source)
{
	int descriptor = -1;
	libevdev* device = nullptr;
	status_t status = OpenDevice(path, &descriptor, &device);
	if (status != B_OK)
		return status;
	if (!libevdev_has_event_type(device, EV_KEY)) {
		libevdev_free(device);
		close(descriptor);
		return B_UNSUPPORTED;
	}
	// Its keys are the program's alone, so that a Play key does not also reach the player that
	// has the focus.
	int grabbed = libevdev_grab(device, LIBEVDEV_GRAB);
	if (grabbed < 0) {
		libevdev_free(device);
		close(descriptor);
		return -grabbed == EBUSY ? B_BUSY : StatusOfOpen(-grabbed);
	}
	source->reset(new EvdevSource(descriptor, InfoOf(device).identity, device));
	return B_OK;
}

std::string InputFolder()
{
	const char* folder = getenv(kInputFolderVariable);
	return folder != nullptr && folder[0] != '\0' ? folder : kDefaultInputFolder;
}

bool SearchesInputDevices()
{
	const char* folder = getenv(kInputFolderVariable);
	return getenv(TOVARIS_SERIAL_PORTS_VARIABLE) == nullptr
		|| (folder != nullptr && folder[0] != '\0');
}

std::string RemoteControlClass()
{
	const char* folder = getenv(kRemoteControlClassVariable);
	if (folder != nullptr)
		return folder;
	// The kernel's class is about the machine's own devices, not those of another folder.
	return InputFolder() == kDefaultInputFolder ? kRemoteControlClass : "";
}

std::vector<std::string> InputRemotes(const std::string& folder, const std::string& rcClass)
{
	// The kernel's view of the keys of a device it does not let us open is about the machine's
	// own devices only.
	bool machines = folder == kDefaultInputFolder;
	std::vector<std::string> remoteControls;
	if (!rcClass.empty())
		remoteControls = RemoteControlEvents(rcClass);
	std::vector<std::pair<int, std::string>> events;
	for (const std::string& name : Entries(folder)) {
		int number = EventNumber(name);
		if (number >= 0)
			events.emplace_back(number, name);
	}
	std::sort(events.begin(), events.end());

	std::vector<std::string> remotes;
	for (const auto& [number, name] : events) {
		std::string path = folder + "/" + name;
		bool remoteControl = std::find(remoteControls.begin(), remoteControls.end(), name)
			!= remoteControls.end();
		InputDeviceInfo info;
		status_t status = ProbeInputDevice(path.c_str(), &info);
		bool take = false;
		if (status == B_OK)
			take = info.keys == InputKeys::kRemote
				|| (remoteControl && info.keys != InputKeys::kKeyboard);
		else if (status == B_PERMISSION_DENIED || status == B_BUSY)
			take = remoteControl || !machines || JudgeKeysFromSystem(name) == InputKeys::kRemote;
		if (take)
			remotes.push_back("evdev:" + path);
	}
	return remotes;
}

InputFolderWatch::InputFolderWatch() : fDescriptor(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
}

InputFolderWatch::~InputFolderWatch()
{
	if (fDescriptor >= 0)
		close(fDescriptor);
}

void InputFolderWatch::Update(const std::vector<std::string>& entries)
{
	if (fDescriptor < 0)
		return;
	std::vector<std::string> folders;
	if (SearchesInputDevices())
		folders.push_back(InputFolder());
	for (const std::string& entry : entries) {
		if (KindOfEntry(entry) != SourceKind::kInputDevice)
			continue;
		std::string path = InputDevicePath(entry);
		folders.push_back(FolderOf(path));
		// A link of /dev/input/by-id stays as it is when udev gives its device a new mode.
		if (char* target = realpath(path.c_str(), nullptr)) {
			folders.push_back(FolderOf(target));
			free(target);
		}
	}

	// A node made, then given its group and mode by udev (only then can it be opened), or a
	// stand-in moved into place; in a missing folder's parent, the folder made.
	const uint32_t kEvents = IN_CREATE | IN_ATTRIB | IN_MOVED_TO | IN_ONLYDIR;
	std::map<std::string, int> watches;
	for (const std::string& folder : folders) {
		int watch = inotify_add_watch(fDescriptor, folder.c_str(), kEvents);
		if (watch >= 0) {
			watches[folder] = watch;
			continue;
		}
		if (errno != ENOENT)
			continue;
		std::string parent = FolderOf(folder);
		if (parent != folder) {
			watch = inotify_add_watch(fDescriptor, parent.c_str(), kEvents);
			if (watch >= 0)
				watches[parent] = watch;
		}
	}
	// A folder no longer wanted is given up, unless another name of it is still watched.
	for (const auto& [folder, watch] : fWatches) {
		bool kept = false;
		for (const auto& [other, otherWatch] : watches)
			kept = kept || otherWatch == watch;
		if (!kept)
			inotify_rm_watch(fDescriptor, watch);
	}
	fWatches.swap(watches);
}
