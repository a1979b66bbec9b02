// Bytes from a kernel lirc device, through the kernel source: a pipe stands in for the device and
// gets the input in chunks of any size, so reads of odd sizes and of several records come. The
// codes must be exactly those a model of the source's reads predicts, and the end of the pipe
// must be reported as a loss that stays.
//
// Input: a control byte (bit 0: wait with a wake descriptor that is always readable, for a
// timeout taken from the next 8 bytes; bit 1: a device that does not decode), then the records'
// bytes. Chunk sizes are taken from the end of the input, one byte each (below 128: that many
// bytes and one; else multiples of 128).
#include "FuzzChunks.h"

#include <KernelSource.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <linux/lirc.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The source reads at most this many records at a time.
const size_t kRecordsPerRead = 64;
// Enough for many full reads, and well within a pipe's buffer, so that no write blocks.
const size_t kMaxPayload = 16384;

class PipeIo : public LircIo {
public:
	// `modesSet` outlives the device, which a refused open destroys.
	PipeIo(uint32 features, int* writer, int* modesSet) : fFeatures(features), fModesSet(modesSet)
	{
		int ends[2];
		if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
			abort();
		fReader = ends[0];
		*writer = ends[1];
	}
	~PipeIo() override { close(fReader); }
	int Descriptor() override { return fReader; }
	status_t GetFeatures(uint32* features) override
	{
		*features = fFeatures;
		return B_OK;
	}
	status_t SetReceiveMode(uint32 mode) override
	{
		if (mode != LIRC_MODE_SCANCODE || (*fModesSet)++ != 0)
			abort();
		return B_OK;
	}

	size_t Waiting() const
	{
		int waiting = 0;
		if (ioctl(fReader, FIONREAD, &waiting) != 0)
			abort();
		return (size_t)waiting;
	}

private:
	int fReader;
	uint32 fFeatures;
	int* fModesSet;
};

int AlwaysReadable()
{
	static int reader = [] {
		int ends[2];
		if (pipe2(ends, O_CLOEXEC) != 0 || write(ends[1], "w", 1) != 1)
			abort();
		return ends[0];
	}();
	return reader;
}

// What the source should make of one read of `bytes`.
void Expect(const std::vector<uint8_t>& bytes, std::vector<KeyCode>* codes)
{
	if (bytes.size() % sizeof(lirc_scancode) != 0)
		return;
	for (size_t at = 0; at < bytes.size(); at += sizeof(lirc_scancode)) {
		lirc_scancode record;
		memcpy(&record, bytes.data() + at, sizeof(record));
		if (record.rc_proto <= RC_PROTO_MAX)
			codes->push_back(KernelFingerprint(record.rc_proto, record.scancode));
	}
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	uint8_t control = data[0];
	data++;
	size--;
	bool useWake = (control & 1) != 0;
	bool decodes = (control & 2) == 0;
	bigtime_t timeout = 0;
	if (useWake) {
		uint64 bits = 0;
		for (int i = 0; i < 8 && size > 0; i++, data++, size--)
			bits |= (uint64)data[0] << (8 * i);
		timeout = (bigtime_t)bits;
	}

	int writer = -1;
	int modesSet = 0;
	auto owned = std::make_unique<PipeIo>(decodes ? LIRC_CAN_REC_SCANCODE | LIRC_CAN_REC_MODE2
												  : LIRC_CAN_REC_MODE2,
		&writer, &modesSet);
	PipeIo* io = owned.get();
	std::unique_ptr<KeySource> source;
	status_t status = OpenKernelSource(std::move(owned), &source);
	if (!decodes) {
		if (status != B_UNSUPPORTED || source != nullptr || modesSet != 0)
			abort();
		close(writer);
		return 0;
	}
	if (status != B_OK || source == nullptr || modesSet != 1)
		abort();
	if (useWake)
		source->SetWakeDescriptor(AlwaysReadable());

	size = std::min(size, kMaxPayload);
	const uint8_t* end = data + size;
	std::deque<uint8_t> pending;
	std::vector<KeyCode> codes;
	std::vector<KeyCode> expected;
	size_t written = 0;
	while (data + written < end) {
		size_t chunk = fuzz_receiver::NextChunk(data + written, &end, kMaxPayload);
		if (write(writer, data + written, chunk) != (ssize_t)chunk)
			abort();
		pending.insert(pending.end(), data + written, data + written + chunk);
		written += chunk;
		while (!pending.empty()) {
			if (source->Wait(timeout, &codes) != B_OK)
				abort();
			size_t read = pending.size() - io->Waiting();
			// With bytes there, every wait must take some, and no more than one read's worth.
			if (read == 0 || read > kRecordsPerRead * sizeof(lirc_scancode))
				abort();
			std::vector<uint8_t> bytes(pending.begin(), pending.begin() + read);
			pending.erase(pending.begin(), pending.begin() + read);
			Expect(bytes, &expected);
		}
	}
	if (codes != expected || codes.size() > written / sizeof(lirc_scancode))
		abort();
	for (const KeyCode& code : codes) {
		if (code[0] > RC_PROTO_MAX)
			abort();
	}

	close(writer);
	status_t lost = source->Wait(timeout, &codes);
	if (lost == B_OK)
		abort();
	// Lost for good, at once and with nothing more, however long the caller would wait.
	if (source->Wait(B_INFINITE_TIMEOUT, &codes) != lost || codes.size() != expected.size())
		abort();
	return 0;
}
