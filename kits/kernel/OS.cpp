#include "OS.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>

namespace {

// ---- threads ----

struct ThreadEntry {
	thread_func function = nullptr;
	void* data = nullptr;
	std::string name;
	int32 priority = B_NORMAL_PRIORITY;
	bool resumed = false;
	bool ended = false;
	status_t exitValue = B_OK;
	std::condition_variable changed;
};

// The registries are never destroyed: detached threads (a looper's, which deletes its looper and
// with it a semaphore) may still be using them while the program's statics are torn down.
std::mutex& sThreadLock = *new std::mutex;
std::map<thread_id, std::shared_ptr<ThreadEntry>>& sThreads =
	*new std::map<thread_id, std::shared_ptr<ThreadEntry>>;
std::atomic<thread_id> sNextThreadId{1};
thread_local thread_id tCurrentThread = -1;

void SetNativeName(pthread_t thread, const std::string& name)
{
	// The kernel keeps 15 characters and the terminator.
	char shortName[16];
	strncpy(shortName, name.c_str(), sizeof(shortName) - 1);
	shortName[sizeof(shortName) - 1] = '\0';
	pthread_setname_np(thread, shortName);
}

void* ThreadEntryPoint(void* argument)
{
	thread_id id = (thread_id)(intptr_t)argument;
	std::shared_ptr<ThreadEntry> entry;
	{
		std::unique_lock<std::mutex> lock(sThreadLock);
		entry = sThreads[id];
		entry->changed.wait(lock, [&] { return entry->resumed; });
	}
	tCurrentThread = id;
	SetNativeName(pthread_self(), entry->name);

	status_t result = entry->function(entry->data);

	std::lock_guard<std::mutex> lock(sThreadLock);
	entry->exitValue = result;
	entry->ended = true;
	entry->changed.notify_all();
	return nullptr;
}

std::shared_ptr<ThreadEntry> FindThread(thread_id id)
{
	auto found = sThreads.find(id);
	return found == sThreads.end() ? nullptr : found->second;
}

// ---- semaphores ----

struct Semaphore {
	std::string name;
	int32 count = 0;
	int32 waiters = 0;
	bool deleted = false;
	std::condition_variable changed;
};

std::mutex& sSemLock = *new std::mutex;
std::map<sem_id, std::shared_ptr<Semaphore>>& sSems =
	*new std::map<sem_id, std::shared_ptr<Semaphore>>;
sem_id sNextSemId = 1;

std::shared_ptr<Semaphore> FindSem(sem_id id)
{
	auto found = sSems.find(id);
	return found == sSems.end() ? nullptr : found->second;
}

} // namespace

thread_id spawn_thread(thread_func function, const char* name, int32 priority, void* data)
{
	if (function == nullptr)
		return B_BAD_VALUE;

	auto entry = std::make_shared<ThreadEntry>();
	entry->function = function;
	entry->data = data;
	entry->name = name != nullptr ? name : "unnamed thread";
	entry->priority = priority;

	thread_id id = sNextThreadId++;
	{
		std::lock_guard<std::mutex> lock(sThreadLock);
		sThreads[id] = entry;
	}

	pthread_attr_t attributes;
	pthread_attr_init(&attributes);
	pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
	pthread_t thread;
	int error = pthread_create(&thread, &attributes, ThreadEntryPoint, (void*)(intptr_t)id);
	pthread_attr_destroy(&attributes);
	if (error != 0) {
		std::lock_guard<std::mutex> lock(sThreadLock);
		sThreads.erase(id);
		return B_NO_MORE_THREADS;
	}
	return id;
}

status_t resume_thread(thread_id thread)
{
	std::lock_guard<std::mutex> lock(sThreadLock);
	std::shared_ptr<ThreadEntry> entry = FindThread(thread);
	if (entry == nullptr || entry->ended)
		return B_BAD_THREAD_ID;
	if (entry->resumed)
		return B_BAD_THREAD_STATE;
	entry->resumed = true;
	entry->changed.notify_all();
	return B_OK;
}

status_t wait_for_thread(thread_id thread, status_t* exitValue)
{
	if (thread == find_thread(nullptr))
		return B_BAD_THREAD_ID;

	std::unique_lock<std::mutex> lock(sThreadLock);
	std::shared_ptr<ThreadEntry> entry = FindThread(thread);
	if (entry == nullptr)
		return B_BAD_THREAD_ID;
	if (!entry->resumed) {
		entry->resumed = true;
		entry->changed.notify_all();
	}
	entry->changed.wait(lock, [&] { return entry->ended; });
	if (exitValue != nullptr)
		*exitValue = entry->exitValue;
	sThreads.erase(thread);
	return B_OK;
}

thread_id find_thread(const char* name)
{
	if (name == nullptr) {
		// Threads the kits did not spawn (the main thread, a test's threads) get an id on first ask.
		if (tCurrentThread < 0)
			tCurrentThread = sNextThreadId++;
		return tCurrentThread;
	}
	std::lock_guard<std::mutex> lock(sThreadLock);
	for (const auto& [id, entry] : sThreads) {
		if (!entry->ended && entry->name == name)
			return id;
	}
	return B_NAME_NOT_FOUND;
}

status_t rename_thread(thread_id thread, const char* name)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	std::lock_guard<std::mutex> lock(sThreadLock);
	std::shared_ptr<ThreadEntry> entry = FindThread(thread);
	if (entry == nullptr || entry->ended)
		return B_BAD_THREAD_ID;
	entry->name = name;
	return B_OK;
}

sem_id create_sem(int32 count, const char* name)
{
	if (count < 0)
		return B_BAD_VALUE;
	auto sem = std::make_shared<Semaphore>();
	sem->count = count;
	sem->name = name != nullptr ? name : "unnamed semaphore";
	std::lock_guard<std::mutex> lock(sSemLock);
	if (sNextSemId == INT32_MAX)
		return B_NO_MORE_SEMS;
	sem_id id = sNextSemId++;
	sSems[id] = sem;
	return id;
}

status_t delete_sem(sem_id id)
{
	std::lock_guard<std::mutex> lock(sSemLock);
	std::shared_ptr<Semaphore> sem = FindSem(id);
	if (sem == nullptr)
		return B_BAD_SEM_ID;
	sem->deleted = true;
	sSems.erase(id);
	sem->changed.notify_all();
	return B_OK;
}

status_t acquire_sem(sem_id id)
{
	return acquire_sem_etc(id, 1, 0, 0);
}

status_t acquire_sem_etc(sem_id id, int32 count, uint32 flags, bigtime_t timeout)
{
	if (count < 1)
		return B_BAD_VALUE;

	std::unique_lock<std::mutex> lock(sSemLock);
	std::shared_ptr<Semaphore> sem = FindSem(id);
	if (sem == nullptr)
		return B_BAD_SEM_ID;
	if (sem->count >= count) {
		sem->count -= count;
		return B_OK;
	}

	bool timed = (flags & (B_RELATIVE_TIMEOUT | B_ABSOLUTE_TIMEOUT)) != 0;
	bigtime_t deadline = B_INFINITE_TIMEOUT;
	if (flags & B_ABSOLUTE_TIMEOUT)
		deadline = timeout;
	else if (timed) {
		if (timeout <= 0)
			return B_WOULD_BLOCK;
		deadline = timeout >= B_INFINITE_TIMEOUT - system_time() ? B_INFINITE_TIMEOUT
																 : system_time() + timeout;
	}

	sem->waiters++;
	status_t result = B_OK;
	for (;;) {
		if (sem->deleted) {
			result = B_BAD_SEM_ID;
			break;
		}
		if (sem->count >= count) {
			sem->count -= count;
			break;
		}
		if (deadline == B_INFINITE_TIMEOUT) {
			sem->changed.wait(lock);
			continue;
		}
		bigtime_t now = system_time();
		if (now >= deadline) {
			result = B_TIMED_OUT;
			break;
		}
		sem->changed.wait_for(lock, std::chrono::microseconds(deadline - now));
	}
	sem->waiters--;
	return result;
}

status_t release_sem(sem_id id)
{
	return release_sem_etc(id, 1, 0);
}

status_t release_sem_etc(sem_id id, int32 count, uint32 flags)
{
	if (count < 1)
		return B_BAD_VALUE;
	std::lock_guard<std::mutex> lock(sSemLock);
	std::shared_ptr<Semaphore> sem = FindSem(id);
	if (sem == nullptr)
		return B_BAD_SEM_ID;
	sem->count += count;
	sem->changed.notify_all();
	return B_OK;
}

status_t get_sem_count(sem_id id, int32* threadCount)
{
	if (threadCount == nullptr)
		return B_BAD_VALUE;
	std::lock_guard<std::mutex> lock(sSemLock);
	std::shared_ptr<Semaphore> sem = FindSem(id);
	if (sem == nullptr)
		return B_BAD_SEM_ID;
	// As on the platform: a negative count tells how many threads wait.
	*threadCount = sem->waiters > 0 ? -sem->waiters : sem->count;
	return B_OK;
}

namespace {

bigtime_t ClockMicroseconds(clockid_t clock)
{
	timespec now;
	clock_gettime(clock, &now);
	return (bigtime_t)now.tv_sec * 1000000 + now.tv_nsec / 1000;
}

} // namespace

status_t snooze(bigtime_t microseconds)
{
	if (microseconds <= 0)
		return B_OK;
	return snooze_until(system_time() + microseconds, B_SYSTEM_TIMEBASE);
}

status_t snooze_until(bigtime_t time, int timeBase)
{
	if (timeBase != B_SYSTEM_TIMEBASE)
		return B_BAD_VALUE;
	timespec until;
	until.tv_sec = time / 1000000;
	until.tv_nsec = (time % 1000000) * 1000;
	while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
	}
	return B_OK;
}

bigtime_t system_time()
{
	return ClockMicroseconds(CLOCK_MONOTONIC);
}

bigtime_t real_time_clock_usecs()
{
	return ClockMicroseconds(CLOCK_REALTIME);
}

uint32 real_time_clock()
{
	return (uint32)(real_time_clock_usecs() / 1000000);
}
