#include "DataIO.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// The new position of a seek, or a negative status; `end` is the stream's length.
off_t SeekTarget(off_t position, uint32 seekMode, off_t current, off_t end)
{
	off_t base;
	switch (seekMode) {
		case SEEK_SET:
			base = 0;
			break;
		case SEEK_CUR:
			base = current;
			break;
		case SEEK_END:
			base = end;
			break;
		default:
			return B_BAD_VALUE;
	}
	if ((position > 0 && base > std::numeric_limits<off_t>::max() - position)
		|| base + position < 0)
		return B_BAD_VALUE;
	return base + position;
}

} // namespace

BDataIO::~BDataIO() = default;

BPositionIO::~BPositionIO() = default;

ssize_t BPositionIO::Read(void* buffer, size_t size)
{
	off_t position = Position();
	if (position < 0)
		return (ssize_t)position;
	ssize_t result = ReadAt(position, buffer, size);
	if (result > 0)
		Seek(position + result, SEEK_SET);
	return result;
}

ssize_t BPositionIO::Write(const void* buffer, size_t size)
{
	off_t position = Position();
	if (position < 0)
		return (ssize_t)position;
	ssize_t result = WriteAt(position, buffer, size);
	if (result > 0)
		Seek(position + result, SEEK_SET);
	return result;
}

status_t BPositionIO::SetSize(off_t)
{
	return B_ERROR;
}

status_t BPositionIO::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	// Seeking changes no content; the stream is left where it was.
	BPositionIO* self = const_cast<BPositionIO*>(this);
	off_t current = Position();
	if (current < 0)
		return (status_t)current;
	off_t end = self->Seek(0, SEEK_END);
	self->Seek(current, SEEK_SET);
	if (end < 0)
		return (status_t)end;
	*size = end;
	return B_OK;
}

BMemoryIO::BMemoryIO(void* buffer, size_t length)
	: fBuffer(static_cast<uint8*>(buffer)),
	  fLength(length),
	  fBufferSize(length),
	  fReadOnly(false)
{
}

BMemoryIO::BMemoryIO(const void* buffer, size_t length)
	: fBuffer(const_cast<uint8*>(static_cast<const uint8*>(buffer))),
	  fLength(length),
	  fBufferSize(length),
	  fReadOnly(true)
{
}

BMemoryIO::~BMemoryIO() = default;

ssize_t BMemoryIO::ReadAt(off_t position, void* buffer, size_t size)
{
	if (buffer == nullptr || position < 0)
		return B_BAD_VALUE;
	if ((uint64)position >= fLength)
		return 0;
	size_t count = std::min(size, fLength - (size_t)position);
	memcpy(buffer, fBuffer + position, count);
	return (ssize_t)count;
}

ssize_t BMemoryIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (fReadOnly)
		return B_NOT_ALLOWED;
	if (buffer == nullptr || position < 0)
		return B_BAD_VALUE;
	if ((uint64)position >= fBufferSize)
		return 0;
	size_t count = std::min(size, fBufferSize - (size_t)position);
	memcpy(fBuffer + position, buffer, count);
	fLength = std::max(fLength, (size_t)position + count);
	return (ssize_t)count;
}

off_t BMemoryIO::Seek(off_t position, uint32 seekMode)
{
	off_t target = SeekTarget(position, seekMode, fPosition, (off_t)fLength);
	if (target >= 0)
		fPosition = target;
	return target;
}

off_t BMemoryIO::Position() const
{
	return fPosition;
}

status_t BMemoryIO::SetSize(off_t size)
{
	if (fReadOnly)
		return B_NOT_ALLOWED;
	if (size < 0 || (uint64)size > fBufferSize)
		return B_ERROR;
	fLength = (size_t)size;
	return B_OK;
}

status_t BMemoryIO::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	*size = (off_t)fLength;
	return B_OK;
}

BMallocIO::~BMallocIO()
{
	free(fData);
}

ssize_t BMallocIO::ReadAt(off_t position, void* buffer, size_t size)
{
	if (buffer == nullptr || position < 0)
		return B_BAD_VALUE;
	if ((uint64)position >= fLength)
		return 0;
	size_t count = std::min(size, fLength - (size_t)position);
	memcpy(buffer, fData + position, count);
	return (ssize_t)count;
}

ssize_t BMallocIO::WriteAt(off_t position, const void* buffer, size_t size)
{
	if (buffer == nullptr || position < 0)
		return B_BAD_VALUE;
	if (size == 0)
		return 0;
	if ((uint64)position > std::numeric_limits<size_t>::max() - size)
		return B_BAD_VALUE;
	size_t end = (size_t)position + size;
	if (end > fLength) {
		status_t status = _Reserve(end);
		if (status != B_OK)
			return status;
		if ((size_t)position > fLength)
			memset(fData + fLength, 0, (size_t)position - fLength);
		fLength = end;
	}
	memcpy(fData + position, buffer, size);
	return (ssize_t)size;
}

off_t BMallocIO::Seek(off_t position, uint32 seekMode)
{
	off_t target = SeekTarget(position, seekMode, fPosition, (off_t)fLength);
	if (target >= 0)
		fPosition = target;
	return target;
}

off_t BMallocIO::Position() const
{
	return fPosition;
}

status_t BMallocIO::SetSize(off_t size)
{
	if (size < 0 || (uint64)size > std::numeric_limits<size_t>::max())
		return B_BAD_VALUE;
	if ((size_t)size > fLength) {
		status_t status = _Reserve((size_t)size);
		if (status != B_OK)
			return status;
		memset(fData + fLength, 0, (size_t)size - fLength);
	}
	fLength = (size_t)size;
	return B_OK;
}

status_t BMallocIO::GetSize(off_t* size) const
{
	if (size == nullptr)
		return B_BAD_VALUE;
	*size = (off_t)fLength;
	return B_OK;
}

void BMallocIO::SetBlockSize(size_t blockSize)
{
	fBlockSize = blockSize > 0 ? blockSize : 1;
}

status_t BMallocIO::_Reserve(size_t length)
{
	if (length <= fMallocSize)
		return B_OK;
	// Doubling keeps a long run of small writes linear; the block size rounds the result.
	size_t wanted = std::max(length, fMallocSize * 2);
	size_t rounded = (wanted + fBlockSize - 1) / fBlockSize * fBlockSize;
	if (rounded < wanted)
		return B_NO_MEMORY;
	uint8* data = static_cast<uint8*>(realloc(fData, rounded));
	if (data == nullptr)
		return B_NO_MEMORY;
	fData = data;
	fMallocSize = rounded;
	return B_OK;
}
