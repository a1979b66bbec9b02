// A recursive lock with an owner, as on the platform: the owning thread may lock it again, and
// must unlock it as often as it locked it.
//
// It is a benaphore: a count of the threads that hold or want the lock, and a kernel semaphore
// that only the contended case touches, so an uncontended lock makes no call into the kernel.
// Deleting the lock deletes its semaphore, which wakes any waiter with an error.
#pragma once

#include <SupportDefs.h>

#include <atomic>

class BLocker {
public:
	BLocker();
	explicit BLocker(const char* name);
	// Every lock is a benaphore; the flag is accepted for the platform's signature.
	BLocker(const char* name, bool benaphoreStyle);
	BLocker(bool benaphoreStyle);
	virtual ~BLocker();

	// B_OK, or the error of creating the semaphore.
	status_t InitCheck() const { return fSemaphore >= 0 ? B_OK : fSemaphore; }

	bool Lock();
	// B_OK, or B_TIMED_OUT when the lock could not be had within `timeout` µs.
	status_t LockWithTimeout(bigtime_t timeout);
	// Unlocking a lock the caller does not hold is a broken contract and aborts.
	void Unlock();

	thread_id LockingThread() const;
	bool IsLocked() const;
	int32 CountLocks() const;
	// The threads that hold or wait for the lock.
	int32 CountLockRequests() const;
	const char* Name() const { return fName; }

private:
	BLocker(const BLocker&) = delete;
	BLocker& operator=(const BLocker&) = delete;

	// The steps of a lock, apart so that the looper can count itself in under its registry's
	// lock and wait on the semaphore outside it, when the looper may be destroyed meanwhile.
	friend class BLooper;
	// True when the caller already held the lock (its count is raised) or got it at once.
	bool _Enter(thread_id self);
	// Waits for the lock after _Enter; the semaphore's error when it was deleted meanwhile.
	static status_t _Wait(sem_id semaphore, bigtime_t timeout);
	// After a wait that timed out: false when the lock was handed over meanwhile, and the caller
	// must then take it with a _Wait that does not time out.
	bool _Withdraw();
	void _Own(thread_id self);
	// False when the caller does not hold the lock.
	bool _Release();

	const char* fName;
	sem_id fSemaphore;
	std::atomic<int32> fRequests{0};
	std::atomic<thread_id> fOwner{-1};
	std::atomic<int32> fCount{0};
};
