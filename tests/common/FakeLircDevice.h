// A stand-in for a kernel lirc device: a FIFO where the device node would be, which a program
// started with Environment() takes for a receiver that decodes scancodes. The test writes the
// records the kernel would hand over, and can pull the device out.
#pragma once

#include <linux/lirc.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tovaris_test {

class FakeLircDevice {
public:
	// Makes the FIFO at `path` and holds it open for writing, so that reading it blocks.
	explicit FakeLircDevice(const std::string& path);
	~FakeLircDevice();

	bool Ready() const { return fWriter >= 0; }
	const std::string& Path() const { return fPath; }

	// One key press as the kernel reports it.
	static lirc_scancode Record(uint16_t protocol, uint64_t scancode, uint16_t flags = 0);
	// Writes the records in one write, as the kernel hands over what it has decoded.
	bool Write(const std::vector<lirc_scancode>& records);
	// Writes raw bytes (records of a wrong size, say).
	bool WriteBytes(const void* bytes, size_t length);
	// Removes the node and closes it, as when the receiver is pulled out.
	void Unplug();

	// The entries a program needs in its environment to open the FIFO as a lirc device; with
	// `features`, the device claims those instead of a scancode receiver's.
	static std::vector<std::string> Environment(const std::string& features = "");

private:
	std::string fPath;
	int fWriter = -1;
};

} // namespace tovaris_test
