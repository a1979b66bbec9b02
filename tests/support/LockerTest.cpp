#include <Autolock.h>
#include <Locker.h>
#include <OS.h>

#include <TestSupport.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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

TEST(Locker, HandsTheLockToAWaiterAndCountsIt)
{
	BLocker locker("handed");
	ASSERT_TRUE(locker.Lock());
	std::atomic<thread_id> owner{-1};
	std::thread waiter([&] {
		if (locker.LockWithTimeout(30000000) != B_OK)
			return;
		owner = locker.LockingThread() == find_thread(nullptr) ? find_thread(nullptr) : -2;
		locker.Unlock();
	});
	ASSERT_TRUE(tovaris_test::WaitUntil([&] { return locker.CountLockRequests() == 2; }));
	locker.Unlock();
	waiter.join();
	EXPECT_GT(owner.load(), 0);
	EXPECT_EQ(locker.CountLockRequests(), 0);
	EXPECT_EQ(locker.LockingThread(), -1);
}

// Waiters that give up while the lock is being handed over must neither let two threads in nor
// leave a hand-over behind for a later waiter.
TEST(Locker, WaitersThatTimeOutNeverLetTwoThreadsIn)
{
	BLocker locker("contended");
	std::atomic<bool> inside{false};
	std::atomic<int> overlaps{0};
	std::atomic<int> entries{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&, t] {
			const bigtime_t timeouts[] = {0, 1, 20, 200};
			for (int i = 0; i < 3000; i++) {
				if (locker.LockWithTimeout(timeouts[(i + t) % 4]) != B_OK)
					continue;
				if (inside.exchange(true))
					overlaps++;
				entries++;
				inside = false;
				locker.Unlock();
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(overlaps.load(), 0);
	EXPECT_GT(entries.load(), 0);
	EXPECT_EQ(locker.CountLockRequests(), 0);

	ASSERT_EQ(locker.LockWithTimeout(0), B_OK);
	status_t other = B_OK;
	std::thread([&] { other = locker.LockWithTimeout(1000); }).join();
	EXPECT_EQ(other, B_TIMED_OUT);
	locker.Unlock();
}
