// Any bytes as the stream a peer writes to an application's socket, cut into reads of sizes the
// input chooses: the reader must refuse what is malformed without reading out of bounds, and
// every frame it takes must frame again to bytes that read back to the same message.
#include <RosterPrivate.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace BPrivate;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1)
		return 0;
	// The first byte sets the size of each read, as short reads of a socket would.
	size_t chunk = data[0] + 1;
	data++;
	size--;

	FrameReader reader;
	for (size_t offset = 0; offset < size; offset += chunk) {
		reader.Feed((const char*)data + offset, std::min(chunk, size - offset));
		for (;;) {
			Frame frame;
			status_t status = reader.Next(&frame);
			if (status == B_WOULD_BLOCK)
				break;
			if (status != B_OK)
				return 0;
			std::vector<char> again;
			if (append_frame(&again, frame.message, frame.flags, frame.id) != B_OK)
				abort();
			FrameReader check;
			check.Feed(again.data(), again.size());
			Frame copy;
			if (check.Next(&copy) != B_OK || copy.flags != frame.flags || copy.id != frame.id
				|| copy.message.what != frame.message.what || check.Buffered() != 0)
				abort();
			std::vector<char> third;
			append_frame(&third, copy.message, copy.flags, copy.id);
			if (third != again)
				abort();
		}
	}
	return 0;
}
