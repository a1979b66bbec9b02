#include "Locker.h"

#include <OS.h>

#include <cstdio>
#include <cstdlib>

BLocker::BLocker() : BLocker("some BLocker")
{
}

BLocker::BLocker(const char* name)
	: fName(name != nullptr ? name : "some BLocker"),
	  fSemaphore(create_sem(0, fName))
{
}

BLocker::BLocker(const char* name, bool) : BLocker(name)
{
}

BLocker::BLocker(bool) : BLocker("some BLocker")
{
}

BLocker::~BLocker()
{
	if (fSemaphore >= 0)
		delete_sem(fSemaphore);
}

bool BLocker::Lock()
{
	return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BLocker::LockWithTimeout(bigtime_t timeout)
{
	thread_id self = find_thread(nullptr);
	if (_Enter(self))
		return B_OK;
	status_t status = _Wait(fSemaphore, timeout);
	if (status == B_TIMED_OUT && !_Withdraw())
		status = _Wait(fSemaphore, B_INFINITE_TIMEOUT);
	if (status != B_OK)
		return status;
	_Own(self);
	return B_OK;
}

void BLocker::Unlock()
{
	if (!_Release()) {
		fprintf(stderr, "BLocker \"%s\": Unlock() by a thread that does not hold the lock\n",
			fName);
		abort();
	}
}

bool BLocker::_Enter(thread_id self)
{
	// Only the owner itself stores its id, so a match cannot be stale.
	if (fOwner.load(std::memory_order_relaxed) == self) {
		fCount.fetch_add(1, std::memory_order_relaxed);
		return true;
	}
	if (fRequests.fetch_add(1, std::memory_order_acquire) > 0)
		return false;
	_Own(self);
	return true;
}

status_t BLocker::_Wait(sem_id semaphore, bigtime_t timeout)
{
	status_t status = timeout == B_INFINITE_TIMEOUT
		? acquire_sem(semaphore)
		: acquire_sem_etc(semaphore, 1, B_RELATIVE_TIMEOUT, timeout < 0 ? 0 : timeout);
	// A zero time-out is a try, which the semaphore reports as B_WOULD_BLOCK.
	return status == B_WOULD_BLOCK ? B_TIMED_OUT : status;
}

bool BLocker::_Withdraw()
{
	// Counted alone, no one holds the lock: the last holder saw this thread counted and has
	// released the semaphore for it, so leaving would strand that release for a later waiter.
	int32 requests = fRequests.load(std::memory_order_relaxed);
	do {
		if (requests <= 1)
			return false;
	} while (!fRequests.compare_exchange_weak(requests, requests - 1, std::memory_order_relaxed));
	return true;
}

void BLocker::_Own(thread_id self)
{
	fCount.store(1, std::memory_order_relaxed);
	fOwner.store(self, std::memory_order_relaxed);
}

bool BLocker::_Release()
{
	if (fOwner.load(std::memory_order_relaxed) != find_thread(nullptr))
		return false;
	if (fCount.fetch_sub(1, std::memory_order_relaxed) > 1)
		return true;
	fOwner.store(-1, std::memory_order_relaxed);
	// Read first: once the count drops, a thread may take the lock at once and delete it.
	sem_id semaphore = fSemaphore;
	if (fRequests.fetch_sub(1, std::memory_order_release) > 1)
		release_sem(semaphore);
	return true;
}

thread_id BLocker::LockingThread() const
{
	return fOwner.load(std::memory_order_relaxed);
}

bool BLocker::IsLocked() const
{
	// As on the platform: true only when the calling thread holds the lock.
	thread_id owner = fOwner.load(std::memory_order_relaxed);
	return owner >= 0 && owner == find_thread(nullptr);
}

int32 BLocker::CountLocks() const
{
	return fCount.load(std::memory_order_relaxed);
}

int32 BLocker::CountLockRequests() const
{
	return fRequests.load(std::memory_order_relaxed);
}
