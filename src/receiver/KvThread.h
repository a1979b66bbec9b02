// Base of an object that owns one worker thread: an entry point that runs a virtual body, and two
// flags through which the owner asks the thread to stop and learns that it has stopped.
#pragma once

#include <OS.h>

#include <atomic>

class KvThread {
public:
	// Idle: no stop requested, and finished, so that stopping an object that never ran returns at
	// once. Spawns nothing; the derived class spawns the thread with its own name and priority.
	KvThread();
	// Stops the thread first (Abort), so the object is never destroyed under a running body.
	virtual ~KvThread();
	// The thread body. The base body runs ThreadInit and ThreadCleanUp and returns 0. A derived
	// body that loops tests abortRequested on every pass and leaves finished at 1 when it ends.
	virtual int32 Main();

	// The entry handed to spawn_thread with the object as its data: runs Main through the virtual
	// table and returns its result as the thread's exit code.
	static int32 MainStarter(void* data);

	void ThreadInit();
	void ThreadCleanUp();
	// Asks the thread to stop and waits, looking every millisecond, until it has finished; no time
	// limit. Must not be called from the worker thread itself, which would wait for itself.
	void Abort();

	// The id of the thread last spawned for this object; written by the derived class.
	thread_id threadId = -1;
	// The owner and the worker share these two words without a lock. Only the owner sets
	// abortRequested to 1; only the worker sets finished to 1 while a thread runs.
	std::atomic<int32> abortRequested{0};
	std::atomic<int32> finished{1};

protected:
	// Called by Abort once abortRequested is set: ends a wait of the body's (a pause, a wait on
	// a device) so that the body need not wake on a timer to look at the flag. Any thread.
	virtual void WakeForStop() {}
	// Collects the ended thread's record once finished is 1; the body has nothing left to run.
	void _CollectThread();
};
