#include "BindingTable.h"

#include "LittleEndian.h"
#include "RecordEncoding.h"

#include <DataIO.h>
#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <Path.h>
#include <RegularFile.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

const uint8 kBindingsMagic[kBindingsMagicSize] = {0x03, 0x0c, 'Z', 'E', 'P', 's', '0', '0', '2',
	0x00};

namespace {

// All of `size` bytes at the stream's position: B_OK, or why the stream took fewer.
status_t WriteAll(BDataIO* stream, const void* buffer, size_t size)
{
	const uint8* bytes = static_cast<const uint8*>(buffer);
	size_t done = 0;
	while (done < size) {
		ssize_t moved = stream->Write(bytes + done, size - done);
		if (moved < 0)
			return (status_t)moved;
		if (moved == 0)
			return B_IO_ERROR;
		done += (size_t)moved;
	}
	return B_OK;
}

bool EncodeTable(BDataIO* stream, const KvList<ConnectionNode>& bindings)
{
	bool result = WriteBytes(stream, kBindingsMagic, sizeof(kBindingsMagic));
	if (!WriteInt32LE(stream, bindings.HowMany()))
		result = false;
	for (const ConnectionNode* binding = bindings.First(); binding != nullptr && result;
		 binding = binding->Next()) {
		result = SaveRecord(stream, *binding);
	}
	return result;
}

bool DecodeTable(BDataIO* stream, KvList<ConnectionNode>* bindings)
{
	uint8 magic[kBindingsMagicSize];
	bool result = ReadBytes(stream, magic, sizeof(magic))
		&& memcmp(magic, kBindingsMagic, sizeof(magic)) == 0;

	int32 count = 0;
	if (!ReadInt32LE(stream, &count))
		result = false;
	// A count below zero reads no bindings: an empty table, as the file format has it.
	for (; count > 0 && result; count--) {
		ConnectionNode* binding = new ConnectionNode;
		result = LoadRecord(stream, binding);
		bindings->AddTail(binding);
	}
	return result;
}

// The rest of `stream` from `start`, in as few reads as its size allows; false when there is
// more than kMaxBindingsFileSize of it, without a read when its size says so.
bool ReadRest(BPositionIO* stream, off_t start, std::vector<uint8>* bytes)
{
	const size_t limit = (size_t)kMaxBindingsFileSize;
	off_t size;
	bool sized = stream->GetSize(&size) == B_OK;
	if (sized && size > start && size - start > kMaxBindingsFileSize)
		return false;
	// One byte more than the size, so that a file that has grown meanwhile is noticed.
	size_t chunk = sized && size > start ? (size_t)(size - start) + 1 : 65536;
	for (;;) {
		size_t have = bytes->size();
		if (have > limit)
			return false;
		chunk = std::min(chunk, limit + 1 - have);
		bytes->resize(have + chunk);
		ssize_t got = stream->ReadAt(start + (off_t)have, bytes->data() + have, chunk);
		bytes->resize(have + (got > 0 ? (size_t)got : 0));
		if (got <= 0)
			break;
		chunk = 65536;
	}
	return bytes->size() <= limit;
}

} // namespace

bool SaveBindingTable(BPositionIO* stream, const KvList<ConnectionNode>& bindings)
{
	BMallocIO bytes;
	bool encoded = EncodeTable(&bytes, bindings);
	// What was encoded up to a failure is written all the same, as a direct writer would have.
	return WriteAll(stream, bytes.Buffer(), bytes.BufferLength()) == B_OK && encoded;
}

bool LoadBindingTable(BPositionIO* stream, KvList<ConnectionNode>* bindings)
{
	off_t start = stream->Position();
	if (start < 0)
		return false;
	std::vector<uint8> bytes;
	if (!ReadRest(stream, start, &bytes))
		return false;
	BMemoryIO memory(bytes.data(), bytes.size());
	bool result = DecodeTable(&memory, bindings);
	stream->Seek(start + memory.Position(), SEEK_SET);
	return result;
}

status_t OpenBindingsFile(const char* path, BFile* file)
{
	status_t status = file->SetTo(path, B_READ_ONLY);
	if (status == B_OK)
		status = check_regular_file(*file);
	off_t size = 0;
	if (status == B_OK)
		status = file->GetSize(&size);
	if (status == B_OK && size > kMaxBindingsFileSize)
		status = status_from_errno(EFBIG);
	if (status != B_OK)
		file->Unset();
	return status;
}

bool SaveMinimizedByte(BDataIO* stream, bool minimized)
{
	uint8 byte = minimized ? 1 : 0;
	return WriteBytes(stream, &byte, sizeof(byte));
}

bool LoadMinimizedByte(BDataIO* stream, uint8* minimized)
{
	uint8 byte;
	if (!ReadBytes(stream, &byte, sizeof(byte)))
		return false;
	*minimized = byte;
	return true;
}

namespace {

enum {
	// The part of the target's name in the temporary file's: short enough for the file system
	// however long the target's own name is.
	kTemporaryLeafKept = 200,
	kTemporarySuffixDigits = 8,
	// As the system's own limit on links followed while opening a path.
	kMaxLinksFollowed = 40,
};

const char kTemporaryExtension[] = ".part";

std::string TemporaryPrefix(const char* leaf)
{
	return "." + std::string(leaf).substr(0, kTemporaryLeafKept) + ".";
}

std::string TemporaryLeaf(const char* leaf)
{
	std::random_device source;
	char suffix[16];
	snprintf(suffix, sizeof(suffix), "%08x", (unsigned)source());
	// Hidden, and without the extension the settings list looks for.
	return TemporaryPrefix(leaf) + suffix + kTemporaryExtension;
}

bool IsTemporaryOf(const std::string& name, const std::string& prefix)
{
	size_t extension = sizeof(kTemporaryExtension) - 1;
	if (name.size() != prefix.size() + kTemporarySuffixDigits + extension
		|| name.compare(0, prefix.size(), prefix) != 0
		|| name.compare(name.size() - extension, extension, kTemporaryExtension) != 0)
		return false;
	for (size_t i = prefix.size(); i < prefix.size() + kTemporarySuffixDigits; i++) {
		char c = name[i];
		if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
			return false;
	}
	return true;
}

// Removes the temporary files of earlier saves of `leaf` that were killed before they could
// clean up. A save holds the lock of its temporary file from its creation to its rename, and the
// system drops the lock of a process that dies, so a file whose lock can be taken has no writer
// left; one that a running save still writes is busy and stays.
void RemoveLeftovers(const char* folder, const char* leaf)
{
	DIR* directory = opendir(folder);
	if (directory == nullptr)
		return;
	std::string prefix = TemporaryPrefix(leaf);
	std::vector<std::string> found;
	while (dirent* entry = readdir(directory)) {
		if (IsTemporaryOf(entry->d_name, prefix))
			found.push_back(std::string(folder) + "/" + entry->d_name);
	}
	closedir(directory);

	for (const std::string& path : found) {
		BFile leftover(path.c_str(), B_READ_ONLY);
		struct stat opened;
		struct stat named;
		// The name must still be the file that was locked: a save that finished meanwhile has
		// renamed its file to the target.
		if (leftover.Lock() == B_OK && leftover.GetStat(&opened) == B_OK
			&& lstat(path.c_str(), &named) == 0 && named.st_ino == opened.st_ino
			&& named.st_dev == opened.st_dev && S_ISREG(named.st_mode)) {
			unlink(path.c_str());
		}
	}
}

// Where writing `path` would put the bytes: the end of its chain of symbolic links, which need
// not exist yet.
status_t FollowLinks(const char* path, std::string* target)
{
	std::string current = path;
	for (int hop = 0; hop <= kMaxLinksFollowed; hop++) {
		struct stat info;
		if (lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
			*target = current;
			return B_OK;
		}
		char link[PATH_MAX];
		ssize_t length = readlink(current.c_str(), link, sizeof(link) - 1);
		if (length < 0)
			return status_from_errno(errno);
		link[length] = '\0';
		if (link[0] == '/') {
			current = link;
		} else {
			size_t slash = current.rfind('/');
			current = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1))
				+ link;
		}
	}
	return B_LINK_LIMIT;
}

// `size` bytes at `offset` of `fd`, whatever short writes it takes.
status_t WriteAllAt(int fd, const uint8* bytes, size_t size, off_t offset)
{
	size_t done = 0;
	while (done < size) {
		ssize_t moved = pwrite(fd, bytes + done, size - done, offset + (off_t)done);
		if (moved < 0 && errno == EINTR)
			continue;
		if (moved < 0)
			return status_from_errno(errno);
		if (moved == 0)
			return B_IO_ERROR;
		done += (size_t)moved;
	}
	return B_OK;
}

// Back to the old length after a reservation that failed. Should even this fail, the old
// content is still whole, with zeros behind it that no reader takes for bindings.
void RestoreSize(int fd, off_t size)
{
	if (ftruncate(fd, size) != 0)
		return;
}

// Makes room for the new bytes from the start of the file before any old byte is overwritten, so
// that a full disk (or a file size limit) fails the save with the old content whole. Where the
// file system reserves nothing, the new bytes are written beyond the old end first: once that has
// worked the blocks are there, and writing the bytes again at the start cannot run short.
status_t ReserveInPlace(int fd, const BMallocIO& bytes, off_t oldSize)
{
	off_t size = (off_t)bytes.BufferLength();
	if (size == 0)
		return B_OK;
	int result;
	do
		result = fallocate(fd, 0, 0, size);
	while (result != 0 && errno == EINTR);
	if (result == 0)
		return B_OK;
	status_t status = status_from_errno(errno);
	if (errno == EOPNOTSUPP || errno == ENOSYS) {
		status = WriteAllAt(fd, static_cast<const uint8*>(bytes.Buffer()), (size_t)size, oldSize);
		if (status == B_OK && fdatasync(fd) != 0)
			status = status_from_errno(errno);
	}
	if (status != B_OK)
		RestoreSize(fd, oldSize);
	return status;
}

// As opening the file for writing would: the same node, holding only the new bytes; when there is
// no room for them, the file is left as it was.
status_t WriteInPlace(const char* path, const BMallocIO& bytes)
{
	int fd = open(path, O_WRONLY | O_CLOEXEC | O_NONBLOCK);
	if (fd < 0)
		return status_from_errno(errno);
	struct stat info;
	status_t status = fstat(fd, &info) == 0 ? B_OK : status_from_errno(errno);
	if (status == B_OK && !S_ISREG(info.st_mode))
		status = B_NOT_ALLOWED;
	if (status == B_OK)
		status = ReserveInPlace(fd, bytes, info.st_size);
	if (status == B_OK) {
		status = WriteAllAt(fd, static_cast<const uint8*>(bytes.Buffer()), bytes.BufferLength(), 0);
	}
	if (status == B_OK && ftruncate(fd, (off_t)bytes.BufferLength()) != 0)
		status = status_from_errno(errno);
	if (status == B_OK && fsync(fd) != 0)
		status = status_from_errno(errno);
	if (close(fd) != 0 && status == B_OK)
		status = status_from_errno(errno);
	return status;
}

// A new hidden file in `folder`, created and locked; B_PERMISSION_DENIED when the folder takes
// no new file.
status_t CreateTemporary(const BPath& folder, const char* leaf, BFile* file, std::string* path)
{
	status_t status = B_FILE_EXISTS;
	for (int attempt = 0; attempt < 100 && status == B_FILE_EXISTS; attempt++) {
		*path = std::string(folder.Path()) + "/" + TemporaryLeaf(leaf);
		status = file->SetTo(path->c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS);
		if (status != B_OK)
			continue;
		// Between the creation and the lock another save may have taken this for a leftover
		// and removed it; then the name is no longer this file's.
		struct stat info;
		if (file->Lock() != B_OK || file->GetStat(&info) != B_OK || info.st_nlink == 0) {
			file->Unset();
			status = B_FILE_EXISTS;
		}
	}
	return status;
}

status_t WriteBindingsFile(const char* path, const KvList<ConnectionNode>& bindings,
	const bool* minimized)
{
	if (path == nullptr || path[0] == '\0')
		return B_BAD_VALUE;

	std::string linkTarget;
	status_t status = FollowLinks(path, &linkTarget);
	if (status != B_OK)
		return status;
	BEntry target(linkTarget.c_str(), true);
	if (target.InitCheck() != B_OK)
		return target.InitCheck();
	if (target.IsDirectory())
		return B_IS_A_DIRECTORY;
	BPath targetPath(&target);
	BPath folder;
	status = targetPath.InitCheck();
	if (status == B_OK)
		status = targetPath.GetParent(&folder);
	if (status != B_OK)
		return status;

	struct stat previous;
	bool replacing = stat(targetPath.Path(), &previous) == 0;
	// Renaming over a device or a pipe would replace the node itself, not fill it.
	if (replacing && !S_ISREG(previous.st_mode))
		return B_NOT_ALLOWED;

	BMallocIO bytes;
	bytes.SetBlockSize(65536);
	// The encoders report only success; a failure in memory is a binding that cannot be stored
	// or no memory left.
	bool encoded = EncodeTable(&bytes, bindings);
	if (encoded && minimized != nullptr)
		encoded = SaveMinimizedByte(&bytes, *minimized);
	if (!encoded)
		return B_IO_ERROR;

	RemoveLeftovers(folder.Path(), targetPath.Leaf());

	// A new node would lose the other links to the old one, or its owner.
	bool inPlace = replacing && (previous.st_nlink > 1 || previous.st_uid != geteuid());
	BFile file;
	std::string temporaryPath;
	if (!inPlace) {
		status = CreateTemporary(folder, targetPath.Leaf(), &file, &temporaryPath);
		if (status == B_PERMISSION_DENIED && replacing)
			inPlace = true;
		else if (status != B_OK)
			return status;
	}
	if (inPlace)
		return WriteInPlace(targetPath.Path(), bytes);

	// Keeping the old file's permissions is a courtesy; failing to do so fails nothing. It is
	// done before any byte is written, so a private file never shows its bindings to others.
	if (replacing)
		chmod(temporaryPath.c_str(), previous.st_mode & 07777);

	status = WriteAll(&file, bytes.Buffer(), bytes.BufferLength());
	if (status == B_OK)
		status = file.Sync();

	BEntry temporary(temporaryPath.c_str());
	if (status == B_OK)
		status = temporary.Rename(targetPath.Path(), true);
	// Closed only now: the lock tells other saves that this file is not a leftover.
	file.Unset();
	if (status != B_OK) {
		temporary.Remove();
		return status;
	}

	// The rename itself reaches the disk with the folder.
	BDirectory directory(folder.Path());
	directory.Sync();
	return B_OK;
}

} // namespace

status_t WriteSettingsFile(const char* path, const KvList<ConnectionNode>& bindings)
{
	return WriteBindingsFile(path, bindings, nullptr);
}

status_t WriteStartupFile(const char* path, const KvList<ConnectionNode>& bindings, bool minimized)
{
	return WriteBindingsFile(path, bindings, &minimized);
}
