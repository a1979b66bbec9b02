#include <Autolock.h>
#include <Locker.h>
#include <OS.h>

#include <gtest/gtest.h>

#include <thread>

TEST(Locker, IsRecursiveForTheOwningThread)
{
	BLocker locker("recursive");
	ASSERT_TRUE(locker.Lock());
	ASSERT_TRUE(locker.Lock());
	EXPECT_EQ(locker.CountLocks(), 2);
	EXPECT_TRUE(locker.IsLocked());
	EXPECT_EQ(locker.LockingThread(), find_thread(nullptr));

	status_t fromOther = B_OK;
	bool lockedForOther = true;
	std::thread([&] {
		fromOther = locker.LockWithTimeout(1000);
		lockedForOther = locker.IsLocked();
	}).join();
	EXPECT_EQ(fromOther, B_TIMED_OUT);
	EXPECT_FALSE(lockedForOther);

	locker.Unlock();
	EXPECT_TRUE(locker.IsLocked());
	locker.Unlock();
	EXPECT_FALSE(locker.IsLocked());

	std::thread([&] {
		fromOther = locker.LockWithTimeout(1000000);
		if (fromOther == B_OK)
			locker.Unlock();
	}).join();
	EXPECT_EQ(fromOther, B_OK);
}

TEST(Locker, AutolockReleasesAtScopeEnd)
{
	BLocker locker;
	{
		BAutolock autolock(locker);
		EXPECT_TRUE(autolock.IsLocked());
		EXPECT_TRUE(locker.IsLocked());
	}
	EXPECT_FALSE(locker.IsLocked());
	EXPECT_EQ(locker.CountLocks(), 0);
}

TEST(LockerDeathTest, UnlockByANonOwnerAborts)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	BLocker locker("not yours");
	EXPECT_DEATH(locker.Unlock(), "does not hold the lock");
}
