// A clipboard: a named data message shared by everything that uses the same name, as on the
// platform. The clipboard named "system" (the default) is the desktop's clipboard when the
// interface kit has a display; any other, and "system" without a display, lives in the process.
#pragma once

#include <Locker.h>
#include <Message.h>

#include <memory>

namespace BPrivate {
struct SharedClipboard;
}

class BClipboard {
public:
	// A null name is "system". Being transient is accepted for the platform's signature: no
	// clipboard outlives the process here.
	explicit BClipboard(const char* name, bool transient = false);
	virtual ~BClipboard();

	const char* Name() const;

	// Waits for the clipboard, which one thread at a time may hold (recursively). Data() is
	// brought up to date with the clipboard when it is first asked for after the first level of
	// the lock, unless Clear() came before. False when it cannot be had.
	bool Lock();
	void Unlock();
	bool IsLocked() const;

	// These need the lock; without it they return B_NOT_ALLOWED.
	// Empties Data(); the clipboard itself changes only on Commit().
	status_t Clear();
	// Makes Data() the clipboard's contents, for this process and, for the system clipboard,
	// for other programs.
	status_t Commit();
	// Throws away what was done to Data() since the last Lock() or Commit(); Data() is fetched
	// again when next asked for.
	status_t Revert();

	// The clipboard's data message while the caller holds the lock; null otherwise. The
	// clipboard keeps ownership. Text goes in a B_MIME_TYPE field named "text/plain".
	BMessage* Data() const;

	// How often the clipboard has changed since the process started: by any of its users
	// (SystemCount), or by this object (LocalCount).
	uint32 LocalCount() const { return fLocalCount; }
	uint32 SystemCount() const;

private:
	BClipboard(const BClipboard&) = delete;
	BClipboard& operator=(const BClipboard&) = delete;

	// Asks for the backend once while the clipboard has users. Needs the lock.
	void _FindBackend();
	status_t _Download() const;

	BPrivate::SharedClipboard* fShared;
	BMessage* fData;
	uint32 fLocalCount = 0;
	// Locked, but Data() not yet fetched.
	mutable bool fDownloadPending = false;
};

// The application's system clipboard; made and deleted by the BApplication object.
extern BClipboard* be_clipboard;
