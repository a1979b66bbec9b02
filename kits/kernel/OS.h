// Threads, semaphores, sleeping and clocks, with the platform's names and behaviour.
#pragma once

#include <SupportDefs.h>

// Thread priorities are recorded, not enforced: Linux gives unprivileged programs no real-time
// scheduling, and the program only relies on the names.
enum {
	B_LOW_PRIORITY = 5,
	B_NORMAL_PRIORITY = 10,
	B_DISPLAY_PRIORITY = 15,
	B_URGENT_DISPLAY_PRIORITY = 20,
	B_REAL_TIME_DISPLAY_PRIORITY = 100,
	B_URGENT_PRIORITY = 110,
	B_REAL_TIME_PRIORITY = 120,
};

enum {
	B_OS_NAME_LENGTH = 32,
};

// Flags of acquire_sem_etc.
enum {
	B_CAN_INTERRUPT = 0x01,
	B_TIMEOUT = 0x08,
	B_RELATIVE_TIMEOUT = 0x08,
	B_ABSOLUTE_TIMEOUT = 0x10,
	B_DO_NOT_RESCHEDULE = 0x02,
};

#define B_INFINITE_TIMEOUT (INT64_MAX)

typedef int32 team_id;

typedef int32 (*thread_func)(void* data);

// Threads. A spawned thread is suspended until resume_thread releases it. Its id stays valid,
// holding its exit code, until wait_for_thread collects it.
thread_id spawn_thread(thread_func function, const char* name, int32 priority, void* data);
status_t resume_thread(thread_id thread);
// Resumes the thread if it was never resumed (as on the platform), then waits for it to end.
status_t wait_for_thread(thread_id thread, status_t* exitValue);
// The calling thread's id for a null name; else the id of a spawned, living thread of that name.
thread_id find_thread(const char* name);
status_t rename_thread(thread_id thread, const char* name);

// Semaphores. Deleting a semaphore wakes every waiter with B_BAD_SEM_ID.
sem_id create_sem(int32 count, const char* name);
status_t delete_sem(sem_id sem);
status_t acquire_sem(sem_id sem);
// With B_TIMEOUT / B_RELATIVE_TIMEOUT the time-out is relative, with B_ABSOLUTE_TIMEOUT it is a
// system_time() value. A zero relative time-out is a try: B_WOULD_BLOCK when not available.
status_t acquire_sem_etc(sem_id sem, int32 count, uint32 flags, bigtime_t timeout);
status_t release_sem(sem_id sem);
status_t release_sem_etc(sem_id sem, int32 count, uint32 flags);
status_t get_sem_count(sem_id sem, int32* threadCount);

// Sleeps for the given number of microseconds, resuming after signals.
status_t snooze(bigtime_t microseconds);
status_t snooze_until(bigtime_t time, int timeBase);
enum { B_SYSTEM_TIMEBASE = 0 };

// Monotonic microseconds since an arbitrary start; never jumps with the wall clock.
bigtime_t system_time();
// Wall-clock microseconds since the epoch.
bigtime_t real_time_clock_usecs();
// Wall-clock seconds since the epoch.
uint32 real_time_clock();
