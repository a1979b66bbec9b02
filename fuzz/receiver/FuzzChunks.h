// How the receiver's fuzzers cut their input into the writes of a stand-in device: the sizes
// are taken from the end of the input, one byte each (below 128: that many bytes and one; else
// multiples of 128), so that small chunks split records and large ones give reads of many.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace fuzz_receiver {

// The size of the next chunk, which starts at `next`; `end` is moved back over the byte of
// sizes it takes. At most `largest`, never past `end`.
inline size_t NextChunk(const uint8_t* next, const uint8_t** end, size_t largest)
{
	size_t chunk = largest;
	if (*end - next > 1) {
		--*end;
		uint8_t size = **end;
		chunk = size < 128 ? (size_t)size + 1 : (size_t)(size - 127) * 128;
	}
	return std::min(chunk, (size_t)(*end - next));
}

} // namespace fuzz_receiver
