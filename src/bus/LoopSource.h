// Something a looper serves from its own loop besides the loop's descriptors: a bus connection,
// a sound server's main loop. Its owner forwards the looper's hooks to each, on the looper's
// thread with the looper locked, so that the looper sleeps in one poll() and wakes only for an
// event or a time-out that is due.
#pragma once

#include <OS.h>

class LoopSource {
public:
	virtual ~LoopSource() = default;

	// Before the loop waits: brings up to date what the loop waits for.
	virtual void BeforeWait() = 0;
	// When TimedEvent is due next (system_time() units; B_INFINITE_TIMEOUT: never).
	virtual bigtime_t NextTimedEvent() const = 0;
	// A time-out of some source is due: handles those of this one that are.
	virtual void TimedEvent() = 0;
};
