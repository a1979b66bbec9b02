#include "KvThread.h"

#include <cstdio>
#include <cstdlib>

KvThread::KvThread() = default;

KvThread::~KvThread()
{
	Abort();
}

int32 KvThread::Main()
{
	ThreadInit();
	ThreadCleanUp();
	return 0;
}

int32 KvThread::MainStarter(void* data)
{
	// Nothing of the object is touched after Main: once finished is 1 the owner may destroy it.
	return static_cast<KvThread*>(data)->Main();
}

void KvThread::ThreadInit()
{
}

void KvThread::ThreadCleanUp()
{
	finished = 1;
}

void KvThread::Abort()
{
	if (finished == 0 && threadId >= 0 && find_thread(nullptr) == threadId) {
		fprintf(stderr, "KvThread::Abort() called from its own worker thread\n");
		abort();
	}
	abortRequested = 1;
	WakeForStop();
	while (finished == 0)
		snooze(1000);
	_CollectThread();
}

void KvThread::_CollectThread()
{
	// The thread ends right after it sets finished; waiting for it frees its kernel record. An id
	// already collected (or never spawned) is refused at once.
	if (threadId >= 0 && find_thread(nullptr) != threadId)
		wait_for_thread(threadId, nullptr);
}
