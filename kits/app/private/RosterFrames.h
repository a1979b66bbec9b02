// The frames that carry flattened messages between programs over a stream socket.
#pragma once

#include <Message.h>
#include <OS.h>

#include <cstddef>
#include <vector>

namespace BPrivate {

// A frame: "TVRF", the payload length, flags and a request id (little-endian 32-bit words), then
// the flattened message. Frames over kMaxFrameSize are refused as soon as their header arrives.
enum {
	kFrameHeaderSize = 16,
	kMaxFrameSize = 1 << 20,
	kFrameWantsReply = 0x1,
	kFrameIsReply = 0x2,
};

struct Frame {
	uint32 flags = 0;
	uint32 id = 0;
	BMessage message;
};

// Appends the frame of `message` to `out`; B_BAD_VALUE when it is larger than a frame may be.
status_t append_frame(std::vector<char>* out, const BMessage& message, uint32 flags, uint32 id);

// Cuts a byte stream into frames.
class FrameReader {
public:
	void Feed(const char* data, size_t size);
	// B_OK with the next frame; B_WOULD_BLOCK when it has not arrived whole; B_BAD_DATA for a bad
	// header, an oversized length or a payload that does not unflatten, after which the stream
	// cannot be trusted and must be closed.
	status_t Next(Frame* frame);
	size_t Buffered() const { return fData.size() - fStart; }

private:
	std::vector<char> fData;
	size_t fStart = 0;
};

// Writes all of `data` to the non-blocking `fd`, waiting for room until `deadline` (a
// system_time(), or B_INFINITE_TIMEOUT). `*written` tells how much went out.
status_t write_until(int fd, const char* data, size_t size, bigtime_t deadline, size_t* written);

} // namespace BPrivate
