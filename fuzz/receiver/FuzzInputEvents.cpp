// Bytes from an input device, through the input device source: a pipe stands in for the device
// and gets the input in chunks of any size, so reads of odd sizes and of many events come. Every
// code must be an input device's, a release must follow a code of the same key, and the end of
// the pipe must be reported as a loss that stays, releasing a key that was down.
//
// Input: the events' bytes. Chunk sizes are taken from the end of the input, one byte each (below
// 128: that many bytes and one; else multiples of 128).
#include "FuzzChunks.h"

#include <EvdevSource.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Enough for many full reads, and well within a pipe's buffer, so that no write blocks.
const size_t kMaxPayload = 16384;

// A release only of the key whose code came last, and never twice.
void Check(const std::vector<KeyEvent>& events, bool* held, KeyCode* last)
{
	for (const KeyEvent& event : events) {
		if (event.code[0] != kInputCodeTag)
			abort();
		if (event.released) {
			if (!*held || event.code != *last)
				abort();
			*held = false;
		} else {
			*held = true;
			*last = event.code;
		}
	}
}

int Waiting(int descriptor)
{
	int waiting = 0;
	if (ioctl(descriptor, FIONREAD, &waiting) != 0)
		abort();
	return waiting;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	int ends[2];
	if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
		abort();
	int writer = ends[1];
	std::unique_ptr<KeySource> source = MakeEvdevSource(ends[0], {BUS_USB, 0x1234, 0x5678});

	size = std::min(size, kMaxPayload);
	const uint8_t* end = data + size;
	size_t written = 0;
	size_t codes = 0;
	bool held = false;
	KeyCode last{};
	while (data + written < end) {
		size_t chunk = fuzz_receiver::NextChunk(data + written, &end, kMaxPayload);
		if (write(writer, data + written, chunk) != (ssize_t)chunk)
			abort();
		written += chunk;
		// Every wait with bytes there takes some, until the pipe is empty.
		for (int waiting = Waiting(ends[0]); waiting > 0;) {
			std::vector<KeyEvent> events;
			if (source->WaitForEvents(0, &events) != B_OK)
				abort();
			Check(events, &held, &last);
			codes += std::count_if(events.begin(), events.end(),
				[](const KeyEvent& event) { return !event.released; });
			int left = Waiting(ends[0]);
			if (left >= waiting)
				abort();
			waiting = left;
		}
	}
	if (codes > written / sizeof(input_event))
		abort();

	close(writer);
	std::vector<KeyEvent> events;
	status_t lost = source->WaitForEvents(1000000, &events);
	if (lost == B_OK)
		abort();
	Check(events, &held, &last);
	if (held || events.size() > 1)
		abort();
	if (source->WaitForEvents(B_INFINITE_TIMEOUT, &events) != lost || events.size() > 1)
		abort();
	return 0;
}
