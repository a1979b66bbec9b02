// Byte order, as on the platform: the host's order to and from little-endian. The kits' wire and
// file formats are little-endian on every host, so their values are read and written through
// these and never copied from memory as they are.
#pragma once

#include <SupportDefs.h>

#include <cstring>

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define B_HOST_TO_LENDIAN_INT16(value) ((uint16)(value))
#define B_HOST_TO_LENDIAN_INT32(value) ((uint32)(value))
#else
#define B_HOST_TO_LENDIAN_INT16(value) __builtin_bswap16((uint16)(value))
#define B_HOST_TO_LENDIAN_INT32(value) __builtin_bswap32((uint32)(value))
#endif
// Swapping is its own inverse.
#define B_LENDIAN_TO_HOST_INT16(value) B_HOST_TO_LENDIAN_INT16(value)
#define B_LENDIAN_TO_HOST_INT32(value) B_HOST_TO_LENDIAN_INT32(value)

// Little-endian values at any address of a byte buffer, aligned or not.
inline void write_lendian_uint16(void* out, uint16 value)
{
	value = B_HOST_TO_LENDIAN_INT16(value);
	memcpy(out, &value, sizeof(value));
}

inline void write_lendian_uint32(void* out, uint32 value)
{
	value = B_HOST_TO_LENDIAN_INT32(value);
	memcpy(out, &value, sizeof(value));
}

inline uint16 read_lendian_uint16(const void* in)
{
	uint16 value;
	memcpy(&value, in, sizeof(value));
	return B_LENDIAN_TO_HOST_INT16(value);
}

inline uint32 read_lendian_uint32(const void* in)
{
	uint32 value;
	memcpy(&value, in, sizeof(value));
	return B_LENDIAN_TO_HOST_INT32(value);
}
