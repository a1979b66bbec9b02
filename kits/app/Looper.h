// A looper: a thread of its own that takes messages from a bounded queue and dispatches them to
// its handlers, with a recursive lock held during every dispatch, as on the platform.
#pragma once

#include <Handler.h>
#include <Locker.h>
#include <Message.h>
#include <OS.h>

#include <poll.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class BLooper : public BHandler {
public:
	// The looper is locked by the constructing thread until Run() starts its thread.
	BLooper(const char* name = nullptr, int32 priority = B_NORMAL_PRIORITY,
		int32 portCapacity = B_LOOPER_PORT_DEFAULT_CAPACITY);
	~BLooper() override;

	// Posting copies the message. A full queue refuses the post with B_WOULD_BLOCK; a looper
	// that is quitting refuses it with B_BAD_VALUE.
	status_t PostMessage(uint32 command);
	status_t PostMessage(BMessage* message);
	// A null handler means the looper's preferred handler (the looper itself when none is set).
	status_t PostMessage(uint32 command, BHandler* handler, BHandler* replyTo = nullptr);
	status_t PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo = nullptr);

	virtual void DispatchMessage(BMessage* message, BHandler* handler);
	void MessageReceived(BMessage* message) override;
	BMessage* CurrentMessage() const { return fCurrentMessage; }
	// The caller takes ownership of the current message; the loop will not delete it.
	BMessage* DetachCurrentMessage();

	void AddHandler(BHandler* handler);
	bool RemoveHandler(BHandler* handler);
	int32 CountHandlers() const;
	BHandler* HandlerAt(int32 index) const;
	int32 IndexOf(BHandler* handler) const;
	BHandler* PreferredHandler() const { return fPreferred; }
	void SetPreferredHandler(BHandler* handler);

	// Starts the looper's thread and releases the constructor's lock. Returns the thread id.
	virtual thread_id Run();
	// Must be called with the looper locked. From the looper's own thread the loop ends after the
	// current dispatch and the thread deletes the looper; from another thread Quit() waits for the
	// looper's thread to end. A looper that never ran is deleted at once.
	virtual void Quit();
	virtual bool QuitRequested();

	// Locking works from any thread and is recursive. Locking a looper that has been destroyed
	// fails instead of touching freed memory.
	bool Lock();
	void Unlock();
	bool IsLocked() const;
	status_t LockWithTimeout(bigtime_t timeout);
	thread_id LockingThread() const;
	int32 CountLocks() const;
	int32 CountLockRequests() const;

	thread_id Thread() const { return fThread; }
	int32 CountQueuedMessages() const;
	int32 Capacity() const { return fCapacity; }

	static BLooper* LooperForThread(thread_id thread);
	// True while `looper` names a looper that has not been destroyed.
	static bool IsValid(const BLooper* looper);

	// Loop sources: descriptors the loop waits on besides its queue (a display connection, a
	// listening socket, one socket per peer). When poll(2) reports one of a source's `events`,
	// or POLLHUP, POLLERR or POLLNVAL, which are always reported, its callback runs on the
	// looper's thread with the looper locked and is given the events poll reported.
	// The looper owns the callback and what it captures, never the descriptor: remove a source
	// before closing its descriptor. Zero events pause a source, hang-ups included.
	// Call these with the looper locked, from any thread (the loop is woken to wait on the new
	// set) or from inside a callback: a source removed during a round of callbacks is not called
	// in the rest of that round, one added is waited on from the next round. The looper's
	// destruction removes its sources.
	// AddSource returns the source's id (positive); B_BAD_VALUE for a negative descriptor or an
	// empty callback, B_NOT_ALLOWED when the caller does not hold the lock.
	int32 AddSource(int fd, short events, std::function<void(short revents)> callback);
	// B_BAD_VALUE for an id that names no source of this looper.
	status_t SetSourceEvents(int32 id, short events);
	status_t RemoveSource(int32 id);

	// Timers: the loop's way to wait for time, in the same poll() as its sources, so that
	// nothing wakes while nothing is due. A timer fires at `when` (a system_time();
	// B_INFINITE_TIMEOUT leaves it unarmed), then, with a `period`, every period after that,
	// skipping the ticks a busy loop missed rather than firing them in a burst; without one it
	// fires once and stays until armed again or removed. Its callback runs on the looper's
	// thread with the looper locked. The same rules as for sources hold: call these with the
	// looper locked, from any thread or from a callback (a timer removed or re-armed during a
	// round is not called in the rest of it), and the looper's destruction removes its timers.
	// AddTimer returns the timer's id (positive); B_BAD_VALUE for an empty callback or a
	// negative period, B_NOT_ALLOWED without the lock.
	int32 AddTimer(bigtime_t when, std::function<void()> callback, bigtime_t period = 0);
	// Posts a copy of `message` to `handler` (one of this looper's; null: the preferred
	// handler) each time the timer fires.
	int32 AddTimer(bigtime_t when, const BMessage& message, BHandler* handler = nullptr,
		bigtime_t period = 0);
	// Arms (or with B_INFINITE_TIMEOUT disarms) a timer anew; B_BAD_VALUE for an unknown id.
	status_t SetTimer(int32 id, bigtime_t when, bigtime_t period = 0);
	status_t RemoveTimer(int32 id);
	// When the timer fires next; B_INFINITE_TIMEOUT when it is not armed or does not exist.
	// With the looper locked, as the calls above.
	bigtime_t TimerDue(int32 id) const;

protected:
	// For loopers that do work of their own before the wait (windows draw); on the looper's
	// thread with the looper locked.
	virtual void BeforeWait() {}
	// Makes the loop look at its sources and timers again; any thread.
	void _WakeUp();

	// The message loop; BApplication runs it on the calling thread.
	void _Loop();
	// Ends the loop after the current dispatch without deleting the looper.
	void _StopLoop();
	bool _IsLoopStopped() const { return fTerminating.load(); }

private:
	struct Source {
		int fd;
		short events;
		std::function<void(short revents)> callback;
	};
	struct Timer {
		bigtime_t when;
		bigtime_t period;
		std::function<void()> callback;
	};

	static int32 _ThreadEntry(void* data);
	status_t _Post(BMessage* message, BHandler* handler, int32 token, bool preferred,
		BHandler* replyTo);
	BHandler* _TargetFor(BMessage* message);
	bool _DispatchQueued();
	// Calls the sources that `ready` (ids and what poll reported) names and that still exist.
	void _DispatchSources(const std::vector<std::pair<int32, short>>& ready);
	status_t _CheckSourceCall() const;
	void _SourcesChanged();
	// The earliest time a timer is due; B_INFINITE_TIMEOUT when none is armed.
	bigtime_t _NextTimer() const;
	void _DispatchTimers();
	void _UnlockFully();

	int32 fCapacity;
	int32 fPriority;
	thread_id fThread = -1;
	// The thread running the loop, set by that thread itself, so that any thread may compare.
	std::atomic<thread_id> fLoopThread{-1};
	std::atomic<bool> fTerminating{false};
	std::atomic<bool> fRunCalled{false};
	bool fDeleteWhenLoopEnds = true;

	// Its semaphore is what the looper registry names: deleting it with the looper is what
	// wakes a thread still waiting to lock the looper.
	BLocker fLock;

	mutable std::mutex fQueueLock;
	std::deque<BMessage*> fQueue;
	int fWakeDescriptor = -1;

	std::vector<BHandler*> fHandlers;
	BHandler* fPreferred = nullptr;
	BMessage* fCurrentMessage = nullptr;

	// Guarded by the looper's lock. Shared, so that a callback that removes its own source
	// finishes before it is destroyed.
	std::map<int32, std::shared_ptr<Source>> fSources;
	int32 fNextSourceId = 1;
	std::map<int32, std::shared_ptr<Timer>> fTimers;
	int32 fNextTimerId = 1;

	friend class BApplication;
	friend class BMessenger;
	friend class BHandler;
	// Locks `looper` if it still exists, without touching it otherwise; B_BAD_VALUE when it
	// does not, or when it is destroyed while the caller waits.
	static status_t _LockLooper(const BLooper* looper, bigtime_t timeout);
	// Posts to `looper` if it still exists; B_BAD_PORT_ID when it does not.
	static status_t _PostToLooper(BLooper* looper, BMessage* message, BHandler* handler,
		int32 token, bool preferred, BHandler* replyTo);
};
