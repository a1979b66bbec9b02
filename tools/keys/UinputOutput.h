// Key presses through the kernel's uinput device, which every display server (Wayland's too)
// reads as a keyboard. Keysyms are found on the keyboard layout by xkbcommon; the events go to
// an EventSink, the uinput device or, in tests, a recorder.
#pragma once

#include "KeyOutput.h"

#include <OS.h>

#include <map>
#include <memory>
#include <vector>

struct libevdev;
struct libevdev_uinput;

// A keysym's place: the kernel's key code and the modifiers its level needs.
struct KeyPlace {
	unsigned code;
	bool shift = false;
	bool altGr = false;
};

// The keysyms of one xkb layout and where they are.
class KeyboardLayout {
public:
	// The layout named by the rule names (empty parts: xkbcommon's defaults, and its
	// XKB_DEFAULT_* variables). Null with the reason in `error` when it cannot be compiled.
	static std::unique_ptr<KeyboardLayout> Load(const char* layout, const char* variant,
		std::string* error);

	// False when no key of the layout gives `keysym`.
	bool Find(xkb_keysym_t keysym, KeyPlace* place) const;
	// Every key code the layout uses, for the device to announce.
	std::vector<unsigned> Codes() const;

private:
	std::map<xkb_keysym_t, KeyPlace> fPlaces;
};

// One input event, as the kernel's struct input_event carries it.
class EventSink {
public:
	virtual ~EventSink() = default;
	virtual status_t Write(unsigned type, unsigned code, int value) = 0;
};

class UinputOutput : public KeyOutput {
public:
	// The first keys wait until `settleTime` (microseconds) has passed since it was made: the
	// display server opens a new input device only once udev has announced it, and reads
	// nothing written before.
	UinputOutput(std::unique_ptr<KeyboardLayout> layout, std::unique_ptr<EventSink> sink,
		std::string description, bigtime_t settleTime = 0);

	status_t SendChord(const KeyChord& chord, std::string* error) override;
	std::string Description() const override { return fDescription; }

private:
	void _Key(unsigned code, int value);

	std::unique_ptr<KeyboardLayout> fLayout;
	std::unique_ptr<EventSink> fSink;
	std::string fDescription;
	bigtime_t fReadyAt;
};

// The uinput device at `path` (normally /dev/uinput) as a keyboard with the layout's keys. Null
// with the reason in `error` when it cannot be opened or made.
std::unique_ptr<EventSink> OpenUinputSink(const char* path, const KeyboardLayout& layout,
	std::string* error);
