// A stand-in for an input device (/dev/input/eventN): a FIFO where the device node would be, and
// beside it the description that the preloaded library of Environment() answers the device's
// requests from. The test writes the events the kernel would hand over, sees whether the program
// took the device's keys for itself, and can pull the device out.
#pragma once

#include <linux/input.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tovaris_test {

struct FakeInputDescription {
	std::string name = "Fake remote";
	uint16_t bus = BUS_USB;
	uint16_t vendor = 0x1234;
	uint16_t product = 0x5678;
	std::vector<unsigned int> keys = {KEY_PLAYPAUSE, KEY_VOLUMEUP, KEY_VOLUMEDOWN, KEY_OK};
};

class FakeInputDevice {
public:
	// Makes the device at `path` in one step (a node that appears whole, as udev's do) and holds
	// it open for writing, so that reading it blocks.
	FakeInputDevice(const std::string& path, const FakeInputDescription& description = {});
	~FakeInputDevice();

	bool Ready() const { return fWriter >= 0; }
	const std::string& Path() const { return fPath; }

	static input_event Event(uint16_t type, uint16_t code, int32_t value);
	// One key event as the kernel reports it: the scancode first when there is one (scancode
	// >= 0), then the key, then the end of the report.
	static std::vector<input_event> Key(unsigned int key, int32_t value, int64_t scancode = -1);
	// Writes the events in one write.
	bool Write(const std::vector<input_event>& events);
	bool WriteBytes(const void* bytes, size_t length);
	// Whether a program holds the device's keys: "1" after a grab, "0" after it gave them back,
	// "" when none asked.
	std::string Grab() const;
	// Removes the node and its description and closes it, as when the remote is pulled out.
	void Unplug();

	// The entries a program needs in its environment to open the FIFO as an input device.
	static std::vector<std::string> Environment();

private:
	std::string fPath;
	int fWriter = -1;
};

} // namespace tovaris_test
