#include "Clipboard.h"

#include "private/ClipboardBackend.h"

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

BClipboard* be_clipboard = nullptr;

namespace BPrivate {

// What every BClipboard of one name shares. `data` and `backend` are guarded by `lock`; `users`
// by the registry's lock.
struct SharedClipboard {
	explicit SharedClipboard(const std::string& clipboardName)
		: name(clipboardName),
		  lock(name.c_str())
	{
	}

	std::string name;
	BLocker lock;
	BMessage data;
	std::atomic<uint32> count{0};
	int32 users = 0;
	std::unique_ptr<ClipboardBackend> backend;
	bool backendTried = false;
};

namespace {

const char* const kSystemName = "system";

std::atomic<ClipboardBackendFactory> sFactory{nullptr};

// Never destroyed: a clipboard object with static storage may go after the program's statics.
std::mutex& sRegistryLock = *new std::mutex;
std::map<std::string, SharedClipboard*>& sRegistry = *new std::map<std::string, SharedClipboard*>;

} // namespace

void SetClipboardBackendFactory(ClipboardBackendFactory factory)
{
	sFactory = factory;
}

} // namespace BPrivate

using BPrivate::SharedClipboard;

BClipboard::BClipboard(const char* name, bool) : fData(new BMessage)
{
	std::string key = name != nullptr && name[0] != '\0' ? name : BPrivate::kSystemName;
	std::lock_guard<std::mutex> lock(BPrivate::sRegistryLock);
	SharedClipboard*& shared = BPrivate::sRegistry[key];
	if (shared == nullptr)
		shared = new SharedClipboard(key);
	shared->users++;
	fShared = shared;
}

BClipboard::~BClipboard()
{
	std::unique_ptr<BPrivate::ClipboardBackend> backend;
	{
		std::lock_guard<std::mutex> lock(BPrivate::sRegistryLock);
		if (--fShared->users == 0) {
			// The last user lets the desktop's clipboard go, as a program that ends does; what
			// was committed stays in the process for the next user.
			backend = std::move(fShared->backend);
			fShared->backendTried = false;
		}
	}
	delete fData;
}

const char* BClipboard::Name() const
{
	return fShared->name.c_str();
}

bool BClipboard::Lock()
{
	if (!fShared->lock.Lock())
		return false;
	// Fetched when Data() is first asked for: a caller that only writes (Clear() first) never
	// waits for another program, which may answer slowly, or with more than it should.
	if (fShared->lock.CountLocks() == 1) {
		_FindBackend();
		fDownloadPending = true;
	}
	return true;
}

void BClipboard::Unlock()
{
	fShared->lock.Unlock();
}

bool BClipboard::IsLocked() const
{
	return fShared->lock.IsLocked();
}

status_t BClipboard::Clear()
{
	if (!IsLocked())
		return B_NOT_ALLOWED;
	fDownloadPending = false;
	return fData->MakeEmpty();
}

status_t BClipboard::Commit()
{
	if (!IsLocked())
		return B_NOT_ALLOWED;
	if (fDownloadPending)
		_Download();
	fShared->data = *fData;
	fShared->count++;
	fLocalCount++;
	if (fShared->backend != nullptr)
		return fShared->backend->Upload(*fData);
	return B_OK;
}

status_t BClipboard::Revert()
{
	if (!IsLocked())
		return B_NOT_ALLOWED;
	fDownloadPending = true;
	return B_OK;
}

BMessage* BClipboard::Data() const
{
	if (!IsLocked())
		return nullptr;
	if (fDownloadPending)
		_Download();
	return fData;
}

uint32 BClipboard::SystemCount() const
{
	return fShared->count.load();
}

void BClipboard::_FindBackend()
{
	if (!fShared->backendTried && fShared->name == BPrivate::kSystemName) {
		fShared->backendTried = true;
		BPrivate::ClipboardBackendFactory factory = BPrivate::sFactory.load();
		if (factory != nullptr)
			fShared->backend = factory();
	}
}

status_t BClipboard::_Download() const
{
	fDownloadPending = false;
	if (fShared->backend != nullptr && fShared->backend->Download(fData) == B_OK)
		return B_OK;
	*fData = fShared->data;
	return B_OK;
}
