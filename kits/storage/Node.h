// An open node of the file system: the common base of BFile and BDirectory.
#pragma once

#include <StorageDefs.h>
#include <SupportDefs.h>

#include <sys/stat.h>

class BDirectory;
class BEntry;
struct entry_ref;

class BNode {
public:
	BNode() = default;
	explicit BNode(const char* path);
	explicit BNode(const entry_ref* ref);
	explicit BNode(const BEntry* entry);
	virtual ~BNode();

	// Opens the node for reading its attributes: a file, a folder or anything else (a symbolic
	// link is followed).
	status_t SetTo(const char* path);
	status_t SetTo(const entry_ref* ref);
	status_t SetTo(const BEntry* entry);
	virtual void Unset();
	status_t InitCheck() const { return fStatus; }

	status_t GetStat(struct stat* info) const;
	// Writes what the system still holds for the node to its device.
	status_t Sync();

	// An exclusive lock on the node, held until Unlock or until the node is closed (also when
	// the process ends); B_BUSY while another open node holds it.
	status_t Lock();
	status_t Unlock();

protected:
	// Takes over `fd` (closed on Unset) and sets the node's state to B_OK.
	void _Adopt(int fd);
	void _SetStatus(status_t status) { fStatus = status; }
	int _FD() const { return fFd; }

private:
	BNode(const BNode&) = delete;
	BNode& operator=(const BNode&) = delete;

	int fFd = -1;
	status_t fStatus = B_NO_INIT;
};
