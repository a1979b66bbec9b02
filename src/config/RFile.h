// A read-only file with a read buffer of its own, taken apart line by line by the configuration
// reader. The buffer is filled in large blocks, so the byte-by-byte line scan never calls the
// system per byte.
#pragma once

#include <File.h>
#include <SupportDefs.h>

class RFile : public BFile {
public:
	// Unopened and without a buffer; change bufferSize before InitBuff for another size.
	RFile() = default;
	RFile(const RFile&) = delete;
	RFile& operator=(const RFile&) = delete;
	// Closes the file and releases the buffer.
	~RFile() override;

	// Releases any old buffer and allocates an empty one of bufferSize bytes; false when the
	// memory cannot be had. No read may come before a successful InitBuff.
	bool InitBuff();
	// Releases the buffer; a read after it sees the end of the file.
	void FreeBuff();
	// Refills the whole buffer from the file; true if at least one byte came in. A read error
	// counts as the end of the file, and so does the readLimit: a byte found beyond it sets
	// overLimit.
	bool ReadNewBuff();

	// Copies up to `count` bytes, refilling at most once, so a large request can return fewer
	// bytes than asked before the end of the file; callers that need more loop. Never negative.
	ssize_t Read(void* dst, size_t count) override;

	// Reads one line into `dst` as a string of at most `size` - 1 characters. LF ends a line and
	// is not stored; CR is dropped wherever it stands. The rest of a longer line comes back from
	// the next call(s) as lines of their own, minus the one character that found the room used
	// up. False only at the end of the file with nothing stored.
	bool ReadString(void* dst, unsigned long size);

	uint32 bufferSize = 65536;
	uint8* buffer = nullptr;
	uint8* readPos = nullptr;
	uint8* bufferEnd = nullptr;
	int32 bufferFilePos = 0;
	// No byte at or beyond this position is read; 0 for none.
	off_t readLimit = 0;
	bool overLimit = false;
};
