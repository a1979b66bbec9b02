// The kernel's remote-control core as a key source: a /dev/lircN device in scancode mode, which
// hands over each key press decoded, with its protocol.
#pragma once

#include "KeySource.h"

#include <memory>

// The device as the source uses it: one descriptor to read records from and the two requests it
// makes. Tests stand in for the device with a pipe.
class LircIo {
public:
	virtual ~LircIo() = default;
	virtual int Descriptor() = 0;
	virtual status_t GetFeatures(uint32* features) = 0;
	virtual status_t SetReceiveMode(uint32 mode) = 0;
};

// Opens the device for reading without blocking. B_ENTRY_NOT_FOUND, B_PERMISSION_DENIED, ... as
// open(2) fails.
status_t OpenLircIo(const char* path, std::unique_ptr<LircIo>* io);

// Checks that the device receives scancodes and switches it to scancode mode. B_OK; B_UNSUPPORTED
// when it cannot (a device that only sends, or gives raw pulses only); the request's error when
// it fails (B_DEV_INVALID_IOCTL for something that is not a lirc device).
status_t OpenKernelSource(std::unique_ptr<LircIo> io, std::unique_ptr<KeySource>* source);
status_t OpenKernelSource(const char* path, std::unique_ptr<KeySource>* source);

// The fingerprint of a decoded key: the protocol number, then the low 40 bits of the scancode,
// most significant first.
KeyCode KernelFingerprint(uint16 protocol, uint64 scancode);
