#include "RFile.h"

#include <algorithm>
#include <cstring>
#include <new>

RFile::~RFile()
{
	Unset();
	FreeBuff();
}

bool RFile::InitBuff()
{
	FreeBuff();
	buffer = new (std::nothrow) uint8[bufferSize];
	if (buffer == nullptr)
		return false;
	readPos = buffer;
	bufferEnd = buffer;
	bufferFilePos = 0;
	return true;
}

void RFile::FreeBuff()
{
	delete[] buffer;
	buffer = nullptr;
	// No unread bytes are left in a buffer that is gone, so a stray read cannot touch freed
	// memory.
	readPos = nullptr;
	bufferEnd = nullptr;
}

bool RFile::ReadNewBuff()
{
	if (buffer == nullptr)
		return false;
	off_t position = Position();
	bufferFilePos = (int32)position;
	size_t wanted = bufferSize;
	if (readLimit > 0) {
		if (position >= readLimit) {
			// The file grew past the limit while it was read.
			uint8 beyond;
			overLimit = overLimit || BFile::Read(&beyond, 1) == 1;
			wanted = 0;
		} else if ((off_t)wanted > readLimit - position) {
			wanted = (size_t)(readLimit - position);
		}
	}
	ssize_t count = wanted > 0 ? BFile::Read(buffer, wanted) : 0;
	if (count < 0)
		count = 0;
	readPos = buffer;
	bufferEnd = buffer + count;
	return count > 0;
}

ssize_t RFile::Read(void* dst, size_t count)
{
	if (count == 0)
		return 0;
	uint8* out = static_cast<uint8*>(dst);
	unsigned long copied = std::min<unsigned long>(count, bufferEnd - readPos);
	if (copied > 0) {
		memcpy(out, readPos, copied);
		readPos += copied;
	}
	if (copied == count)
		return (ssize_t)copied;

	ReadNewBuff();
	unsigned long more = std::min<unsigned long>(count - copied, bufferEnd - readPos);
	if (more > 0) {
		memcpy(out + copied, readPos, more);
		readPos += more;
	}
	return (ssize_t)(copied + more);
}

bool RFile::ReadString(void* dst, unsigned long size)
{
	if (size == 0)
		return false;
	char* out = static_cast<char*>(dst);
	unsigned long stored = 0;
	bool atEnd = false;
	for (;;) {
		if (readPos >= bufferEnd) {
			if (!ReadNewBuff()) {
				atEnd = true;
				break;
			}
			continue;
		}
		unsigned long room = size - 1 - stored;
		if (room == 0) {
			// The first byte that is not a CR ends the line and is consumed, LF or not.
			uint8 byte = *readPos++;
			if (byte == '\r')
				continue;
			break;
		}
		// Up to the next LF or CR, within the room left, in one copy.
		unsigned long span = std::min<unsigned long>(room, bufferEnd - readPos);
		uint8* stop = static_cast<uint8*>(memchr(readPos, '\n', span));
		uint8* end = stop != nullptr ? stop : readPos + span;
		uint8* cr = static_cast<uint8*>(memchr(readPos, '\r', end - readPos));
		if (cr != nullptr)
			end = cr;
		memcpy(out + stored, readPos, end - readPos);
		stored += end - readPos;
		readPos = end;
		if (cr != nullptr) {
			readPos++;
		} else if (stop != nullptr) {
			readPos++;
			break;
		}
	}
	out[stored] = '\0';
	return !(atEnd && stored == 0);
}
