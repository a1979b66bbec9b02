// Byte streams: the sequential BDataIO, the positioned BPositionIO, and two memory streams, one
// over a caller's fixed buffer (BMemoryIO) and one over a buffer of its own that grows
// (BMallocIO). Every transfer returns the byte count, 0 at the end, or a negative status.
#pragma once

#include <SupportDefs.h>

#include <sys/types.h>

class BDataIO {
public:
	BDataIO() = default;
	BDataIO(const BDataIO&) = delete;
	BDataIO& operator=(const BDataIO&) = delete;
	virtual ~BDataIO();

	virtual ssize_t Read(void* buffer, size_t size) = 0;
	virtual ssize_t Write(const void* buffer, size_t size) = 0;
};

class BPositionIO : public BDataIO {
public:
	BPositionIO() = default;
	~BPositionIO() override;

	// At Position(), which then moves past what was transferred.
	ssize_t Read(void* buffer, size_t size) override;
	ssize_t Write(const void* buffer, size_t size) override;

	virtual ssize_t ReadAt(off_t position, void* buffer, size_t size) = 0;
	virtual ssize_t WriteAt(off_t position, const void* buffer, size_t size) = 0;

	// `seekMode` is SEEK_SET, SEEK_CUR or SEEK_END. Both return the new position or a negative
	// status.
	virtual off_t Seek(off_t position, uint32 seekMode) = 0;
	virtual off_t Position() const = 0;

	// B_ERROR unless the stream can change its size.
	virtual status_t SetSize(off_t size);
	// By seeking to the end and back, unless the stream knows better.
	virtual status_t GetSize(off_t* size) const;
};

class BMemoryIO : public BPositionIO {
public:
	// The stream's length starts as `length`, and is also the most it can hold: writing past the
	// end of the buffer writes what fits. The const form cannot be written to.
	BMemoryIO(void* buffer, size_t length);
	BMemoryIO(const void* buffer, size_t length);
	~BMemoryIO() override;

	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;

	// A position past the end is allowed; reading there gives 0.
	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override;

	// Within the buffer only; B_NOT_ALLOWED for a read-only stream.
	status_t SetSize(off_t size) override;
	status_t GetSize(off_t* size) const override;

private:
	uint8* fBuffer;
	size_t fLength;
	size_t fBufferSize;
	off_t fPosition = 0;
	bool fReadOnly;
};

class BMallocIO : public BPositionIO {
public:
	BMallocIO() = default;
	~BMallocIO() override;

	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	// Grows the buffer as needed; a gap before `position` reads as zeros.
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;

	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override;

	status_t SetSize(off_t size) override;
	status_t GetSize(off_t* size) const override;

	// The buffer grows in multiples of `blockSize` (at least 1).
	void SetBlockSize(size_t blockSize);

	// The bytes written so far; valid until the next call that changes the size.
	const void* Buffer() const { return fData; }
	size_t BufferLength() const { return fLength; }

private:
	status_t _Reserve(size_t length);

	uint8* fData = nullptr;
	size_t fLength = 0;
	size_t fMallocSize = 0;
	size_t fBlockSize = 256;
	off_t fPosition = 0;
};
