// Little-endian integers and whole transfers for the record encoding. The stored layout is the
// same on every host, so values are put together byte by byte instead of copied from memory.
#pragma once

#include <DataIO.h>
#include <SupportDefs.h>

#include <cstddef>

inline void PutInt16LE(uint8* bytes, int16 value)
{
	uint16 bits = (uint16)value;
	bytes[0] = (uint8)bits;
	bytes[1] = (uint8)(bits >> 8);
}

inline void PutInt32LE(uint8* bytes, int32 value)
{
	uint32 bits = (uint32)value;
	bytes[0] = (uint8)bits;
	bytes[1] = (uint8)(bits >> 8);
	bytes[2] = (uint8)(bits >> 16);
	bytes[3] = (uint8)(bits >> 24);
}

inline void PutUInt32LE(uint8* bytes, uint32 value)
{
	PutInt32LE(bytes, (int32)value);
}

inline int16 GetInt16LE(const uint8* bytes)
{
	return (int16)(uint16)(bytes[0] | (bytes[1] << 8));
}

inline uint32 GetUInt32LE(const uint8* bytes)
{
	return (uint32)bytes[0] | ((uint32)bytes[1] << 8) | ((uint32)bytes[2] << 16)
		| ((uint32)bytes[3] << 24);
}

inline int32 GetInt32LE(const uint8* bytes)
{
	return (int32)GetUInt32LE(bytes);
}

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
	PutInt32LE(bytes, value);
	return WriteBytes(stream, bytes, sizeof(bytes));
}

// On a short read `*value` is left alone.
inline bool ReadInt32LE(BDataIO* stream, int32* value)
{
	uint8 bytes[4];
	if (!ReadBytes(stream, bytes, sizeof(bytes)))
		return false;
	*value = GetInt32LE(bytes);
	return true;
}
