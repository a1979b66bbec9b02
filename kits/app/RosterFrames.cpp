/*
 * Packs messages into frames for a byte stream and takes them out again, however the stream was
 * cut up on the way. A frame is a magic, then the size, flags and id in little-endian order, then
 * the flattened message. Received bytes are fed in first, then frames are drawn until
 * B_WOULD_BLOCK asks for more.
 */
#include "RosterFrames.h"

#include <ByteOrder.h>
#include <Errors.h>
#include <Timeout.h>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

namespace BPrivate {

namespace {

const char kFrameMagic[4] = {'T', 'V', 'R', 'F'};

} // namespace

status_t append_frame(std::vector<char>* out, const BMessage& message, uint32 flags, uint32 id)
{
	ssize_t size = message.FlattenedSize();
	if (size < 0 || size > kMaxFrameSize)
		return B_BAD_VALUE;
	size_t start = out->size();
	// Frames may follow one another in `out`. If flattening fails, the grown bytes stay there, so
	// the buffer must not be sent.
	out->resize(start + kFrameHeaderSize + size);
	char* header = out->data() + start;
	memcpy(header, kFrameMagic, sizeof(kFrameMagic));
	write_lendian_uint32(header + 4, (uint32)size);
	write_lendian_uint32(header + 8, flags);
	write_lendian_uint32(header + 12, id);
	return message.Flatten(header + kFrameHeaderSize, size);
}

void FrameReader::Feed(const char* data, size_t size)
{
	// What was taken is dropped before the buffer grows, so it holds at most one frame and a read.
	if (fStart > 0 && fStart == fData.size()) {
		fData.clear();
		fStart = 0;
	} else if (fStart > 0 && fStart >= fData.size() / 2) {
		// Waiting until half is consumed means no more bytes are moved than dropped: with 60 of
		// 100 taken, 40 move.
		fData.erase(fData.begin(), fData.begin() + fStart);
		fStart = 0;
	}
	fData.insert(fData.end(), data, data + size);
}

status_t FrameReader::Next(Frame* frame)
{
	size_t available = fData.size() - fStart;
	if (available < kFrameHeaderSize)
		return B_WOULD_BLOCK;
	const char* header = fData.data() + fStart;
	if (memcmp(header, kFrameMagic, sizeof(kFrameMagic)) != 0)
		return B_BAD_DATA;
	uint32 size = read_lendian_uint32(header + 4);
	if (size > kMaxFrameSize)
		return B_BAD_DATA;
	// Nothing is consumed before the whole frame is there, so the next call starts at the same
	// header.
	if (available - kFrameHeaderSize < size)
		return B_WOULD_BLOCK;
	frame->flags = read_lendian_uint32(header + 8);
	frame->id = read_lendian_uint32(header + 12);
	if (frame->message.Unflatten(header + kFrameHeaderSize, size) != B_OK)
		return B_BAD_DATA;
	fStart += kFrameHeaderSize + size;
	return B_OK;
}

status_t write_until(int fd, const char* data, size_t size, bigtime_t deadline, size_t* written)
{
	*written = 0;
	while (*written < size) {
		ssize_t count = send(fd, data + *written, size - *written, MSG_NOSIGNAL);
		if (count > 0) {
			*written += count;
			continue;
		}
		if (count < 0 && errno == EINTR)
			continue;
		if (count < 0 && errno != EAGAIN)
			return B_BAD_PORT_ID;
		// Reached only when the socket is full, so even an expired deadline allows one attempt;
		// `*written` tells how much went out.
		int wait = PollTimeoutUntil(deadline);
		if (wait == 0)
			return B_TIMED_OUT;
		pollfd descriptor{fd, POLLOUT, 0};
		if (poll(&descriptor, 1, wait) < 0 && errno != EINTR)
			return status_from_errno(errno);
	}
	return B_OK;
}

} // namespace BPrivate
