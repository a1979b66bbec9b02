// Whole transfers and little-endian integers on a stream for the record encoding. The stored
// layout is the same on every host; the byte order is the support kit's.
#pragma once

#include <ByteOrder.h>
#include <DataIO.h>
#include <SupportDefs.h>

#include <cstddef>

// A transfer succeeds only when it moves exactly `count` bytes. A regular file or a memory stream
// moves everything at once; the loop only matters for a stream that hands out fewer bytes per
// call.
inline bool WriteBytes(BDataIO* stream, const void* buffer, size_t count)
{
	const uint8* bytes = static_cast<const uint8*>(buffer);
	size_t done = 0;
	while (done < count) {
		ssize_t moved = stream->Write(bytes + done, count - done);
		if (moved <= 0)
			return false;
		done += (size_t)moved;
	}
	return true;
}

// How many of `count` bytes arrived before the end of the stream or an error.
inline size_t ReadUpTo(BDataIO* stream, void* buffer, size_t count)
{
	uint8* bytes = static_cast<uint8*>(buffer);
	size_t done = 0;
	while (done < count) {
		ssize_t moved = stream->Read(bytes + done, count - done);
		if (moved <= 0)
			break;
		done += (size_t)moved;
	}
	return done;
}

inline bool ReadBytes(BDataIO* stream, void* buffer, size_t count)
{
	return ReadUpTo(stream, buffer, count) == count;
}

inline bool WriteInt32LE(BDataIO* stream, int32 value)
{
	uint8 bytes[4];
	write_lendian_uint32(bytes, (uint32)value);
	return WriteBytes(stream, bytes, sizeof(bytes));
}

// On a short read `*value` is left alone.
inline bool ReadInt32LE(BDataIO* stream, int32* value)
{
	uint8 bytes[4];
	if (!ReadBytes(stream, bytes, sizeof(bytes)))
		return false;
	*value = (int32)read_lendian_uint32(bytes);
	return true;
}
