// Holds a BLocker, a BLooper or anything else with Lock and Unlock for the life of a scope, as
// on the platform.
#pragma once

#include <Locker.h>

class BAutolock {
public:
	// A looper is taken through its own Lock, which first checks that it still exists; the kit
	// below the loopers needs no knowledge of them for it.
	template <typename Lockable>
	explicit BAutolock(Lockable* lockable)
		: fLocker(lockable),
		  fUnlock([](void* locker) { static_cast<Lockable*>(locker)->Unlock(); })
	{
		fLocked = lockable != nullptr && lockable->Lock();
	}
	explicit BAutolock(BLocker& locker) : BAutolock(&locker) {}
	~BAutolock()
	{
		if (fLocked)
			fUnlock(fLocker);
	}

	bool IsLocked() const { return fLocked; }

private:
	BAutolock(const BAutolock&) = delete;
	BAutolock& operator=(const BAutolock&) = delete;

	void* fLocker;
	void (*fUnlock)(void*);
	bool fLocked = false;
};
