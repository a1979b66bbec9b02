// A regular file, opened for reading and/or writing with the platform's open modes.
#pragma once

#include <DataIO.h>
#include <Node.h>

class BFile : public BNode, public BPositionIO {
public:
	BFile() = default;
	BFile(const char* path, uint32 openMode);
	BFile(const entry_ref* ref, uint32 openMode);
	BFile(const BEntry* entry, uint32 openMode);
	BFile(const BDirectory* directory, const char* path, uint32 openMode);
	~BFile() override;

	// `openMode` is one of B_READ_ONLY, B_WRITE_ONLY, B_READ_WRITE, or-ed with any of
	// B_CREATE_FILE, B_ERASE_FILE, B_FAIL_IF_EXISTS, B_OPEN_AT_END. A folder is refused with
	// B_IS_A_DIRECTORY, as on the platform. New files get mode 0644 before the umask.
	status_t SetTo(const char* path, uint32 openMode);
	status_t SetTo(const entry_ref* ref, uint32 openMode);
	status_t SetTo(const BEntry* entry, uint32 openMode);
	status_t SetTo(const BDirectory* directory, const char* path, uint32 openMode);
	void Unset() override;

	bool IsReadable() const;
	bool IsWritable() const;

	// Each is one system call on the open file (an interrupted call is retried); Read and Write
	// use and move the file's own position.
	ssize_t Read(void* buffer, size_t size) override;
	ssize_t Write(const void* buffer, size_t size) override;
	ssize_t ReadAt(off_t position, void* buffer, size_t size) override;
	ssize_t WriteAt(off_t position, const void* buffer, size_t size) override;

	off_t Seek(off_t position, uint32 seekMode) override;
	off_t Position() const override;

	status_t GetSize(off_t* size) const override;
	status_t SetSize(off_t size) override;

private:
	uint32 fMode = 0;
};
