/*
 * Plays an input device through a FIFO and two files beside it. The constructor writes the
 * description and then puts the FIFO in place; events written to it reach the program as raw
 * input_event records, and Grab reads back what the preloaded library noted. The open descriptor
 * marks the device as live: while it is -1, writes fail and Unplug does nothing.
 */
#include "FakeInputDevice.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tovaris_test {

FakeInputDevice::FakeInputDevice(const std::string& path, const FakeInputDescription& description)
	: fPath(path)
{
	std::ofstream out(path + ".input");
	out << "name " << description.name << "\nid " << description.bus << " " << description.vendor
		<< " " << description.product << "\nkeys";
	for (unsigned int key : description.keys)
		out << " " << key;
	out << "\n";
	out.close();
	// Checked after close, so a failed flush counts too.
	if (!out)
		return;
	std::string making = path + ".new";
	if (mkfifo(making.c_str(), 0600) != 0)
		return;
	// Read and write: opening does not wait for a reader, and the program never sees the
	// writer's end of file before Unplug.
	fWriter = open(making.c_str(), O_RDWR | O_CLOEXEC);
	// The descriptor follows the FIFO through the rename, so readers of the final path get what it
	// writes.
	if (fWriter >= 0 && rename(making.c_str(), path.c_str()) != 0) {
		close(fWriter);
		fWriter = -1;
	}
}

FakeInputDevice::~FakeInputDevice()
{
	Unplug();
	// Kept until now so that Grab still answers after Unplug.
	unlink((fPath + ".grab").c_str());
}

input_event FakeInputDevice::Event(uint16_t type, uint16_t code, int32_t value)
{
	input_event event = {};
	event.type = type;
	event.code = code;
	event.value = value;
	return event;
}

std::vector<input_event> FakeInputDevice::Key(unsigned int key, int32_t value, int64_t scancode)
{
	std::vector<input_event> events;
	// With scancode 0 this yields three events, with -1 only two.
	if (scancode >= 0)
		events.push_back(Event(EV_MSC, MSC_SCAN, (int32_t)scancode));
	events.push_back(Event(EV_KEY, (uint16_t)key, value));
	events.push_back(Event(EV_SYN, SYN_REPORT, 0));
	return events;
}

bool FakeInputDevice::Write(const std::vector<input_event>& events)
{
	return WriteBytes(events.data(), events.size() * sizeof(input_event));
}

bool FakeInputDevice::WriteBytes(const void* bytes, size_t length)
{
	// A partial write counts as failure.
	return fWriter >= 0 && write(fWriter, bytes, length) == (ssize_t)length;
}

std::string FakeInputDevice::Grab() const
{
	std::ifstream in(fPath + ".grab");
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

void FakeInputDevice::Unplug()
{
	if (fWriter < 0)
		return;
	// The names go before the close, so a program that sees the end of file no longer finds the
	// node.
	unlink(fPath.c_str());
	unlink((fPath + ".input").c_str());
	close(fWriter);
	fWriter = -1;
}

std::vector<std::string> FakeInputDevice::Environment()
{
	std::vector<std::string> entries = {"LD_PRELOAD=" TOVARIS_FAKE_INPUT_IOCTL};
	// A sanitizer's run-time wants to be the first library; the stand-in only passes calls on.
	const char* asan = getenv("ASAN_OPTIONS");
	entries.push_back(
		std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":verify_asan_link_order=0");
	return entries;
}

} // namespace tovaris_test
