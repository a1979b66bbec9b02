// Holds a BLocker (or anything with Lock/Unlock) for the life of a scope.
#pragma once

#include <Locker.h>

class BAutolock {
public:
	explicit BAutolock(BLocker* locker) : fLocker(locker)
	{
		fLocked = fLocker != nullptr && fLocker->Lock();
	}
	explicit BAutolock(BLocker& locker) : BAutolock(&locker) {}
	~BAutolock()
	{
		if (fLocked)
			fLocker->Unlock();
	}

	bool IsLocked() const { return fLocked; }

private:
	BAutolock(const BAutolock&) = delete;
	BAutolock& operator=(const BAutolock&) = delete;

	BLocker* fLocker;
	bool fLocked = false;
};
