// A receiver that hands over whole key codes as they are decoded (the kernel's remote-control
// core, a LIRC daemon), where the IRman's byte line has to be polled. The link waits on one of
// these instead of the serial port once it has found it.
#pragma once

#include <OS.h>

#include <array>
#include <string>
#include <vector>

// The 6 bytes posted as "FingerPrint"; a held key gives the same code again.
using KeyCode = std::array<uchar, 6>;

// What a source hands over, in the order it came: a code, or the key let go.
struct KeyEvent {
	KeyCode code{};
	bool released = false;

	bool operator==(const KeyEvent&) const = default;
};

class KeySource {
public:
	virtual ~KeySource() = default;
	// Waits at most `timeout` for codes and appends every code that came to `codes` (none when
	// the wait ran out). B_OK while the source lives; an error once it is lost (the device was
	// pulled, the daemon went away), after which the source gives nothing more. Input that cannot
	// be a code is dropped; a source that streams without end still returns within the timeout
	// plus one bounded read.
	virtual status_t Wait(bigtime_t timeout, std::vector<KeyCode>* codes) = 0;
	// The same with the releases of a source that tells them (an input device says when a key
	// goes up); the others' keys are released by the link once they fall silent.
	virtual status_t WaitForEvents(bigtime_t timeout, std::vector<KeyEvent>* events);
	virtual bool TellsReleases() const { return false; }

	// A descriptor (not owned) that, once readable, ends every wait at once with B_OK: the link's
	// stop, which can then wait long while no key is down. -1 for none.
	void SetWakeDescriptor(int descriptor) { fWake = descriptor; }
	int WakeDescriptor() const { return fWake; }

private:
	int fWake = -1;
};

// The kinds of entries in the device list.
enum class SourceKind {
	kSerialPort,
	// /dev/lircN (any path whose last part is "lirc" and a number).
	kKernelDevice,
	// "lircd:PATH", or "lircd" for the daemon's usual socket.
	kDaemonSocket,
	// "evdev:PATH": an input device (/dev/input/eventN, or a link to one).
	kInputDevice,
};

SourceKind KindOfEntry(const std::string& entry);
// The socket path of a kDaemonSocket entry.
std::string DaemonSocketPath(const std::string& entry);
// The device path of a kInputDevice entry.
std::string InputDevicePath(const std::string& entry);

extern const char* const kDefaultDaemonSocket;

// The 64-bit FNV-1a hash the sources make their codes from; `hash` carries on from an earlier
// piece. Stored bindings hold codes made with it: it must never change.
constexpr uint64 kFnv1aOffsetBasis = 0xcbf29ce484222325ull;
uint64 Fnv1a64(const void* bytes, size_t length, uint64 hash = kFnv1aOffsetBasis);
