#include <Application.h>
#include <Looper.h>
#include <Messenger.h>

#include <TestSupport.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using tovaris_test::WaitUntil;

namespace {

// Records what it receives; the record outlives the looper, which deletes itself on Quit.
struct Record {
	std::mutex lock;
	std::vector<uint32> whats;
	std::vector<int32> values;
	std::atomic<bool> destroyed{false};
	std::atomic<bool> refuseQuit{false};
	std::atomic<int> lockCountSeen{0};
	// Rounds of the loop that took their wait set, in all and when the last message came.
	std::atomic<int> waits{0};
	std::atomic<int> waitsAtMessage{0};

	size_t Count()
	{
		std::lock_guard<std::mutex> guard(lock);
		return whats.size();
	}
};

class RecordingLooper : public BLooper {
public:
	RecordingLooper(Record* record, int32 capacity = B_LOOPER_PORT_DEFAULT_CAPACITY)
		: BLooper("recording", B_NORMAL_PRIORITY, capacity),
		  fRecord(record)
	{
	}
	~RecordingLooper() override { fRecord->destroyed = true; }

	void MessageReceived(BMessage* message) override
	{
		fRecord->lockCountSeen = CountLocks();
		fRecord->waitsAtMessage = fRecord->waits.load();
		std::lock_guard<std::mutex> guard(fRecord->lock);
		fRecord->whats.push_back(message->what);
		fRecord->values.push_back(message->GetInt32("value", -1));
	}

	bool QuitRequested() override { return !fRecord->refuseQuit; }

protected:
	void BeforeWait() override { fRecord->waits++; }

private:
	Record* fRecord;
};

class RecordingHandler : public BHandler {
public:
	explicit RecordingHandler(Record* record) : BHandler("handler"), fRecord(record) {}
	void MessageReceived(BMessage* message) override
	{
		std::lock_guard<std::mutex> guard(fRecord->lock);
		fRecord->whats.push_back(message->what);
	}

private:
	Record* fRecord;
};

void QuitFromOutside(BLooper* looper)
{
	ASSERT_TRUE(looper->Lock());
	looper->Quit();
}

} // namespace

TEST(Looper, PostMessage_CopiesAndDispatchesInOrderWithTheLockHeld)
{
	Record record;
	auto* looper = new RecordingLooper(&record);
	looper->Run();
	BMessage message('ONE ');
	for (int32 i = 0; i < 50; i++) {
		message.ReplaceInt32("value", i) == B_OK || message.AddInt32("value", i);
		ASSERT_EQ(looper->PostMessage(&message), B_OK);
	}
	// The caller keeps its own message.
	EXPECT_EQ(message.GetInt32("value", -1), 49);
	ASSERT_TRUE(WaitUntil([&] { return record.Count() == 50; }));
	{
		std::lock_guard<std::mutex> guard(record.lock);
		for (int32 i = 0; i < 50; i++)
			EXPECT_EQ(record.values[i], i);
	}
	EXPECT_EQ(record.lockCountSeen.load(), 1);
	QuitFromOutside(looper);
	EXPECT_TRUE(record.destroyed);
}

TEST(Looper, FullQueue_RefusesThePost)
{
	Record record;
	// Not running yet, so nothing drains the queue.
	auto* looper = new RecordingLooper(&record, 3);
	for (int i = 0; i < 3; i++)
		EXPECT_EQ(looper->PostMessage('FILL'), B_OK);
	EXPECT_EQ(looper->PostMessage('OVER'), B_WOULD_BLOCK);
	EXPECT_EQ(looper->CountQueuedMessages(), 3);
	looper->Run();
	ASSERT_TRUE(WaitUntil([&] { return record.Count() == 3; }));
	EXPECT_EQ(looper->PostMessage('MORE'), B_OK);
	ASSERT_TRUE(WaitUntil([&] { return record.Count() == 4; }));
	QuitFromOutside(looper);
}

TEST(Looper, Lock_IsRecursiveAndExcludesOtherThreads)
{
	Record record;
	auto* looper = new RecordingLooper(&record);
	looper->Run();
	ASSERT_TRUE(looper->Lock());
	ASSERT_TRUE(looper->Lock());
	EXPECT_EQ(looper->CountLocks(), 2);
	EXPECT_TRUE(looper->IsLocked());

	// While held, the looper's own thread cannot dispatch.
	looper->PostMessage('WAIT');
	status_t other = B_OK;
	std::thread([&] { other = looper->LockWithTimeout(2000); }).join();
	EXPECT_EQ(other, B_TIMED_OUT);
	EXPECT_EQ(record.Count(), 0u);

	looper->Unlock();
	looper->Unlock();
	ASSERT_TRUE(WaitUntil([&] { return record.Count() == 1; }));
	QuitFromOutside(looper);
}

TEST(Looper, QuitRequested_DecidesWhetherTheLooperQuits)
{
	Record record;
	record.refuseQuit = true;
	auto* looper = new RecordingLooper(&record);
	BMessenger messenger(nullptr, looper);
	looper->Run();
	looper->PostMessage(B_QUIT_REQUESTED);
	looper->PostMessage('AFTR');
	ASSERT_TRUE(WaitUntil([&] { return record.Count() == 1; }));
	EXPECT_FALSE(record.destroyed);

	record.refuseQuit = false;
	looper->PostMessage(B_QUIT_REQUESTED);
	ASSERT_TRUE(WaitUntil([&] { return record.destroyed.load(); }));
	// A destroyed looper cannot be locked or posted to through a messenger.
	EXPECT_FALSE(messenger.IsValid());
	EXPECT_FALSE(messenger.LockTarget());
	EXPECT_EQ(messenger.SendMessage('GONE'), B_BAD_PORT_ID);
}

TEST(Looper, WaiterForTheLock_FailsWhenTheLooperIsDestroyed)
{
	Record record;
	// Never run: the constructing thread holds the lock, and Quit() deletes the looper at once
	// while the waiter is still waiting for it.
	auto* looper = new RecordingLooper(&record);
	BMessenger messenger(nullptr, looper);
	std::atomic<bool> started{false};
	std::atomic<status_t> result{B_OK};
	std::thread waiter([&] {
		started = true;
		result = messenger.LockTargetWithTimeout(30000000);
	});
	ASSERT_TRUE(WaitUntil([&] { return started && looper->CountLockRequests() == 2; }));
	looper->Quit();
	waiter.join();
	EXPECT_TRUE(record.destroyed);
	EXPECT_EQ(result.load(), B_BAD_VALUE);
	EXPECT_FALSE(messenger.LockTarget());
}

TEST(Looper, MessagesForARemovedHandlerAreDropped)
{
	Record record;
	auto* looper = new RecordingLooper(&record);
	RecordingHandler handler(&record);
	looper->AddHandler(&handler);
	EXPECT_EQ(handler.Looper(), looper);
	EXPECT_EQ(handler.NextHandler(), looper);

	EXPECT_EQ(looper->PostMessage('HAND', &handler), B_OK);
	EXPECT_EQ(looper->PostMessage('GONE', &handler), B_OK);
	looper->RemoveHandler(&handler);
	EXPECT_EQ(handler.Looper(), nullptr);
	// A handler of no looper (or another one) is refused at the post.
	EXPECT_EQ(looper->PostMessage('NONE', &handler), B_MISMATCHED_VALUES);
	// A handler deleted after a post, and a new one that may well get its address: the message
	// must not reach the newcomer.
	auto* old = new RecordingHandler(&record);
	looper->AddHandler(old);
	BMessenger toOld(old);
	EXPECT_EQ(toOld.SendMessage('OLD '), B_OK);
	looper->RemoveHandler(old);
	delete old;
	RecordingHandler* fresh = new RecordingHandler(&record);
	looper->AddHandler(fresh);

	looper->PostMessage('LAST');
	looper->Run();
	ASSERT_TRUE(WaitUntil([&] { return record.Count() == 1; }));
	QuitFromOutside(looper);
	EXPECT_EQ(record.whats, std::vector<uint32>{'LAST'});
	delete fresh;
}

TEST(Looper, HandlerLockLooperFromAnotherThread)
{
	Record record;
	auto* looper = new RecordingLooper(&record);
	RecordingHandler handler(&record);
	looper->AddHandler(&handler);
	looper->Run();
	bool locked = false;
	std::thread([&] {
		locked = handler.LockLooper();
		if (locked)
			handler.UnlockLooper();
	}).join();
	EXPECT_TRUE(locked);
	ASSERT_TRUE(looper->Lock());
	looper->RemoveHandler(&handler);
	looper->Quit();
	EXPECT_FALSE(handler.LockLooper());
}

TEST(Application, RunLoopsOnTheCallingThreadUntilQuit)
{
	struct App : BApplication {
		App() : BApplication("application/x-vnd.Tovaris-test") {}
		void ReadyToRun() override { ready = true; }
		void MessageReceived(BMessage* message) override
		{
			if (message->what == 'STOP') {
				sawThread = find_thread(nullptr);
				Quit();
			}
		}
		bool ready = false;
		thread_id sawThread = -1;
	};
	App app;
	EXPECT_EQ(app.InitCheck(), B_OK);
	EXPECT_EQ(be_app, &app);
	std::thread poster([] { be_app_messenger.SendMessage('STOP'); });
	thread_id ran = app.Run();
	poster.join();
	EXPECT_TRUE(app.ready);
	EXPECT_EQ(ran, find_thread(nullptr));
	EXPECT_EQ(app.sawThread, find_thread(nullptr));
}

namespace {

// A pipe whose read end a test registers as a loop source.
struct Pipe {
	int fds[2] = {-1, -1};
	Pipe() { EXPECT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0); }
	~Pipe()
	{
		close(fds[0]);
		close(fds[1]);
	}
	int ReadEnd() const { return fds[0]; }
	void Write() const { EXPECT_EQ(write(fds[1], "x", 1), 1); }
	void Drain() const
	{
		char buffer[64];
		while (read(fds[0], buffer, sizeof(buffer)) > 0) {
		}
	}
};

// Runs `looper`, and quits it when the test ends.
struct RunningLooper {
	Record record;
	BLooper* looper = new RecordingLooper(&record);
	RunningLooper() { looper->Run(); }
	~RunningLooper() { QuitFromOutside(looper); }

	// Lets the loop go round at least twice more: a source still registered on a pipe that
	// stays readable would be called in those rounds.
	bool TwoMoreRounds()
	{
		size_t start = record.Count();
		for (size_t expected = start + 1; expected <= start + 2; expected++) {
			if (looper->PostMessage('RND ') != B_OK
				|| !WaitUntil([&] { return record.Count() >= expected; }))
				return false;
		}
		return true;
	}

	// Locks the looper once its loop has taken the wait set it is about to wait on, the same
	// lock held: a source added now is waited on only if the loop is woken.
	bool LockWhileItWaits()
	{
		size_t handled = record.Count() + 1;
		if (looper->PostMessage('RND ') != B_OK || !WaitUntil([&] {
				return record.Count() >= handled && record.waits > record.waitsAtMessage;
			}))
			return false;
		return looper->Lock();
	}

	int32 Add(int fd, std::function<void(short)> callback)
	{
		EXPECT_TRUE(looper->Lock());
		int32 id = looper->AddSource(fd, POLLIN, std::move(callback));
		looper->Unlock();
		EXPECT_GT(id, 0);
		return id;
	}
};

} // namespace

TEST(LooperSource, CallbackRunsOnTheLoopersThreadLockedWhenItsDescriptorIsReady)
{
	RunningLooper running;
	BLooper* looper = running.looper;
	Pipe input;
	std::atomic<int> calls{0};
	std::atomic<bool> onThread{false};
	std::atomic<int32> locks{0};
	std::atomic<short> seen{0};
	// Added from this thread while the loop waits on its queue alone: it must be woken to wait
	// on the new set, or the write below would go unnoticed.
	ASSERT_TRUE(running.LockWhileItWaits());
	int32 id = looper->AddSource(input.ReadEnd(), POLLIN, [&](short revents) {
		onThread = find_thread(nullptr) == looper->Thread();
		locks = looper->IsLocked() ? looper->CountLocks() : 0;
		seen = revents;
		input.Drain();
		calls++;
	});
	looper->Unlock();
	EXPECT_GT(id, 0);
	input.Write();
	ASSERT_TRUE(WaitUntil([&] { return calls == 1; }));
	EXPECT_TRUE(onThread);
	EXPECT_EQ(locks.load(), 1);
	EXPECT_EQ(seen.load(), POLLIN);
	ASSERT_TRUE(running.TwoMoreRounds());
	EXPECT_EQ(calls.load(), 1) << "called again with nothing to read";
	input.Write();
	ASSERT_TRUE(WaitUntil([&] { return calls == 2; }));
}

TEST(LooperSource, CallbacksMayRemoveThemselvesOrAnotherAndAddSources)
{
	RunningLooper running;
	BLooper* looper = running.looper;
	Pipe first, second, added;
	std::atomic<int> firstCalls{0}, secondCalls{0}, addedCalls{0};
	int32 firstId = 0, secondId = 0;
	std::atomic<status_t> addedId{0};
	// Neither pipe is drained: a source that stayed registered would be called every round.
	auto removeBoth = [&](std::atomic<int>& calls) {
		calls++;
		EXPECT_EQ(looper->RemoveSource(firstId), B_OK);
		EXPECT_EQ(looper->RemoveSource(secondId), B_OK);
		addedId = looper->AddSource(added.ReadEnd(), POLLIN, [&](short) {
			addedCalls++;
			added.Drain();
		});
	};
	ASSERT_TRUE(looper->Lock());
	firstId = looper->AddSource(first.ReadEnd(), POLLIN, [&](short) { removeBoth(firstCalls); });
	secondId = looper->AddSource(second.ReadEnd(), POLLIN, [&](short) { removeBoth(secondCalls); });
	// Both ready in the same round: whichever runs first removes the other.
	first.Write();
	second.Write();
	added.Write();
	looper->Unlock();

	ASSERT_TRUE(WaitUntil([&] { return addedCalls == 1; }));
	ASSERT_TRUE(running.TwoMoreRounds());
	EXPECT_EQ(firstCalls + secondCalls, 1);
	EXPECT_GT(addedId.load(), 0);
	ASSERT_TRUE(looper->Lock());
	EXPECT_EQ(looper->RemoveSource(firstId), B_BAD_VALUE);
	EXPECT_EQ(looper->RemoveSource(addedId), B_OK);
	looper->Unlock();
}

TEST(LooperSource, ZeroEventsPauseASource)
{
	RunningLooper running;
	BLooper* looper = running.looper;
	Pipe input;
	std::atomic<int> calls{0};
	int32 id = running.Add(input.ReadEnd(), [&](short) { calls++; });
	ASSERT_TRUE(looper->Lock());
	EXPECT_EQ(looper->SetSourceEvents(id, 0), B_OK);
	looper->Unlock();
	input.Write();
	ASSERT_TRUE(running.TwoMoreRounds());
	EXPECT_EQ(calls.load(), 0);
	ASSERT_TRUE(looper->Lock());
	EXPECT_EQ(looper->SetSourceEvents(id, POLLIN), B_OK);
	looper->Unlock();
	ASSERT_TRUE(WaitUntil([&] { return calls > 0; }));
	ASSERT_TRUE(looper->Lock());
	EXPECT_EQ(looper->RemoveSource(id), B_OK);
	looper->Unlock();
}

TEST(LooperSource, RefusesBadCallsAndCallersWithoutTheLock)
{
	Record record;
	auto* looper = new RecordingLooper(&record);
	Pipe input;
	auto callback = [](short) {};
	// Still locked by this thread, which constructed it.
	EXPECT_EQ(looper->AddSource(-1, POLLIN, callback), B_BAD_VALUE);
	EXPECT_EQ(looper->AddSource(input.ReadEnd(), POLLIN, nullptr), B_BAD_VALUE);
	EXPECT_EQ(looper->SetSourceEvents(12345, POLLIN), B_BAD_VALUE);
	EXPECT_EQ(looper->RemoveSource(12345), B_BAD_VALUE);
	int32 id = looper->AddSource(input.ReadEnd(), POLLIN, callback);
	EXPECT_GT(id, 0);
	looper->Run();
	EXPECT_EQ(looper->AddSource(input.ReadEnd(), POLLIN, callback), B_NOT_ALLOWED);
	EXPECT_EQ(looper->SetSourceEvents(id, 0), B_NOT_ALLOWED);
	EXPECT_EQ(looper->RemoveSource(id), B_NOT_ALLOWED);
	// The looper's destruction removes what is left.
	QuitFromOutside(looper);
}

TEST(LooperSource, TheApplicationsLoopServesSources)
{
	struct App : BApplication {
		App() : BApplication("application/x-vnd.Tovaris-source-test") {}
		void MessageReceived(BMessage* message) override
		{
			if (message->what == 'STOP')
				Quit();
		}
	};
	App app;
	Pipe input;
	std::atomic<bool> called{false};
	std::atomic<bool> onThread{false};
	// The constructing thread holds the application's lock until Run.
	ASSERT_GT(app.AddSource(input.ReadEnd(), POLLIN,
				  [&](short) {
					  onThread = find_thread(nullptr) == app.Thread() && app.IsLocked();
					  called = true;
					  app.Quit();
				  }),
		0);
	std::thread writer([&] {
		input.Write();
		// Should the source go unserved, end the loop anyway so the test fails instead of hanging.
		if (!WaitUntil([&] { return called.load(); }))
			be_app_messenger.SendMessage('STOP');
	});
	app.Run();
	writer.join();
	EXPECT_TRUE(called);
	EXPECT_TRUE(onThread);
}

TEST(LooperTimer, FiresOnceAtItsTimeOnTheLoopersThreadLocked)
{
	RunningLooper running;
	BLooper* looper = running.looper;
	std::atomic<int> calls{0};
	std::atomic<bool> onThread{false};
	std::atomic<bigtime_t> firedAt{0};
	// Armed from this thread while the loop waits with nothing due: it must be woken to see it.
	ASSERT_TRUE(running.LockWhileItWaits());
	bigtime_t when = system_time() + 30000;
	int32 id = looper->AddTimer(when, [&] {
		onThread = find_thread(nullptr) == looper->Thread() && looper->IsLocked();
		firedAt = system_time();
		calls++;
	});
	looper->Unlock();
	ASSERT_GT(id, 0);
	ASSERT_TRUE(WaitUntil([&] { return calls == 1; }));
	EXPECT_TRUE(onThread);
	EXPECT_GE(firedAt.load(), when);
	ASSERT_TRUE(running.TwoMoreRounds());
	EXPECT_EQ(calls.load(), 1) << "a timer without a period fired again";
	ASSERT_TRUE(looper->Lock());
	EXPECT_EQ(looper->TimerDue(id), B_INFINITE_TIMEOUT);
	// Armed again, it fires again.
	EXPECT_EQ(looper->SetTimer(id, system_time()), B_OK);
	looper->Unlock();
	ASSERT_TRUE(WaitUntil([&] { return calls == 2; }));
}

TEST(LooperTimer, TheLoopSleepsUntilATimerIsDue)
{
	RunningLooper running;
	BLooper* looper = running.looper;
	std::atomic<bool> fired{false};
	std::atomic<int> roundsBefore{0};
	ASSERT_TRUE(looper->Lock());
	int rounds = running.record.waits;
	looper->AddTimer(system_time() + 100000, [&] {
		roundsBefore = running.record.waits - rounds;
		fired = true;
	});
	looper->Unlock();
	ASSERT_TRUE(WaitUntil([&] { return fired.load(); }));
	// The round that took the timer and the one it woke in; a loop that polled would go round
	// far more often in a tenth of a second.
	EXPECT_LE(roundsBefore.load(), 3);
}

TEST(LooperTimer, APeriodRepeatsUntilTheTimerIsDisarmedOrRemoved)
{
	RunningLooper running;
	BLooper* looper = running.looper;
	std::atomic<int> calls{0};
	ASSERT_TRUE(looper->Lock());
	int32 id = looper->AddTimer(
		system_time() + 5000, [&] { calls++; }, 5000);
	looper->Unlock();
	ASSERT_TRUE(WaitUntil([&] { return calls >= 3; }));
	ASSERT_TRUE(looper->Lock());
	EXPECT_EQ(looper->SetTimer(id, B_INFINITE_TIMEOUT), B_OK);
	int stopped = calls;
	looper->Unlock();
	ASSERT_TRUE(running.TwoMoreRounds());
	EXPECT_EQ(calls.load(), stopped);
	ASSERT_TRUE(looper->Lock());
	EXPECT_EQ(looper->RemoveTimer(id), B_OK);
	EXPECT_EQ(looper->RemoveTimer(id), B_BAD_VALUE);
	EXPECT_EQ(looper->SetTimer(id, 0), B_BAD_VALUE);
	looper->Unlock();
}

TEST(LooperTimer, APeriodAfterABusySpellSkipsTheTicksMissedAndKeepsItsPace)
{
	RunningLooper running;
	BLooper* looper = running.looper;
	const bigtime_t period = 10000;
	std::atomic<int> calls{0};
	std::atomic<bigtime_t> firedAt{0}, nextDue{0};
	ASSERT_TRUE(looper->Lock());
	const bigtime_t first = system_time() + period;
	int32 id = -1;
	id = looper->AddTimer(
		first,
		[&] {
			if (calls++ == 0) {
				firedAt = system_time();
				nextDue = looper->TimerDue(id);
			}
		},
		period);
	// The loop is kept from the timer for two and a half periods.
	while (system_time() < first + 2 * period + period / 2)
		snooze(1000);
	looper->Unlock();
	ASSERT_TRUE(WaitUntil([&] { return calls >= 1; }));
	EXPECT_GT(nextDue.load(), firedAt.load()) << "the ticks missed would come in a burst";
	EXPECT_EQ((nextDue.load() - first) % period, 0) << "the period lost its pace";
	ASSERT_TRUE(looper->Lock());
	EXPECT_EQ(looper->RemoveTimer(id), B_OK);
	looper->Unlock();
}

TEST(LooperTimer, ACallbackMayRemoveOrReArmAnotherTimerDueInTheSameRound)
{
	RunningLooper running;
	BLooper* looper = running.looper;
	std::atomic<int> firstCalls{0}, secondCalls{0}, thirdCalls{0};
	int32 ids[3] = {};
	// All three are due when the loop looks; whichever of the first two runs first removes
	// the other and puts the third off.
	auto cancelOthers = [&](std::atomic<int>& calls, int32 other) {
		calls++;
		EXPECT_EQ(looper->RemoveTimer(other), B_OK);
		EXPECT_EQ(looper->SetTimer(ids[2], B_INFINITE_TIMEOUT), B_OK);
	};
	ASSERT_TRUE(looper->Lock());
	bigtime_t now = system_time();
	ids[0] = looper->AddTimer(now, [&] { cancelOthers(firstCalls, ids[1]); });
	ids[1] = looper->AddTimer(now, [&] { cancelOthers(secondCalls, ids[0]); });
	ids[2] = looper->AddTimer(now, [&] { thirdCalls++; });
	looper->Unlock();
	ASSERT_TRUE(WaitUntil([&] { return firstCalls + secondCalls >= 1; }));
	ASSERT_TRUE(running.TwoMoreRounds());
	EXPECT_EQ(firstCalls + secondCalls, 1);
	EXPECT_EQ(thirdCalls.load(), 0);
}

TEST(LooperTimer, AMessageTimerPostsToItsHandlerWhileTheHandlerIsThere)
{
	RunningLooper running;
	BLooper* looper = running.looper;
	Record handled;
	RecordingHandler handler(&handled);
	ASSERT_TRUE(looper->Lock());
	looper->AddHandler(&handler);
	int32 id = looper->AddTimer(system_time(), BMessage('TICK'), &handler, 5000);
	looper->Unlock();
	ASSERT_GT(id, 0);
	ASSERT_TRUE(WaitUntil([&] { return handled.Count() >= 2; }));
	ASSERT_TRUE(looper->Lock());
	looper->RemoveHandler(&handler);
	size_t seen = handled.Count();
	bigtime_t due = looper->TimerDue(id);
	looper->Unlock();
	// Still firing, but the message names a handler that has gone: it is dropped.
	auto firedTwiceMore = [&] {
		if (!looper->Lock())
			return false;
		bool fired = looper->TimerDue(id) > due + 5000;
		looper->Unlock();
		return fired;
	};
	ASSERT_TRUE(WaitUntil(firedTwiceMore));
	ASSERT_TRUE(running.TwoMoreRounds());
	EXPECT_EQ(handled.Count(), seen);
	{
		std::lock_guard<std::mutex> guard(handled.lock);
		for (uint32 what : handled.whats)
			EXPECT_EQ(what, (uint32)'TICK');
	}
	ASSERT_TRUE(looper->Lock());
	EXPECT_EQ(looper->RemoveTimer(id), B_OK);
	looper->Unlock();
}

TEST(LooperTimer, RefusesBadCallsAndCallersWithoutTheLock)
{
	Record record;
	auto* looper = new RecordingLooper(&record);
	Record other;
	RecordingHandler stranger(&other);
	// Still locked by this thread, which constructed it.
	EXPECT_EQ(looper->AddTimer(0, std::function<void()>()), B_BAD_VALUE);
	EXPECT_EQ(looper->AddTimer(
				  0, [] {}, -1),
		B_BAD_VALUE);
	EXPECT_EQ(looper->AddTimer(0, BMessage('TICK'), &stranger), B_MISMATCHED_VALUES);
	EXPECT_EQ(looper->SetTimer(12345, 0), B_BAD_VALUE);
	EXPECT_EQ(looper->RemoveTimer(12345), B_BAD_VALUE);
	EXPECT_EQ(looper->TimerDue(12345), B_INFINITE_TIMEOUT);
	int32 id = looper->AddTimer(B_INFINITE_TIMEOUT, [] {});
	EXPECT_GT(id, 0);
	EXPECT_EQ(looper->SetTimer(id, 0, -5), B_BAD_VALUE);
	looper->Run();
	EXPECT_EQ(looper->AddTimer(0, [] {}), B_NOT_ALLOWED);
	EXPECT_EQ(looper->SetTimer(id, 0), B_NOT_ALLOWED);
	EXPECT_EQ(looper->RemoveTimer(id), B_NOT_ALLOWED);
	// The looper's destruction removes what is left.
	QuitFromOutside(looper);
}

TEST(LooperTimer, APostFromTheLoopsOwnThreadIsHandledBeforeTheNextWait)
{
	RunningLooper running;
	BLooper* looper = running.looper;
	// Posted from a callback with nothing else due: the loop must see its queue before it
	// sleeps, since no wake-up comes from its own thread.
	ASSERT_TRUE(looper->Lock());
	looper->AddTimer(system_time(), [&] { EXPECT_EQ(looper->PostMessage('SELF'), B_OK); });
	looper->Unlock();
	ASSERT_TRUE(WaitUntil([&] {
		std::lock_guard<std::mutex> guard(running.record.lock);
		return !running.record.whats.empty() && running.record.whats.back() == 'SELF';
	}));
}
