// Time-outs of waits on descriptors, turned into what poll(2) takes. The kits and the program's
// own descriptor waits share them, so that a short wait never becomes a busy one and an endless
// one never overflows.
#pragma once

#include <OS.h>

#include <algorithm>
#include <climits>

namespace BPrivate {

// The system_time() at which a wait of `timeout` ends: B_INFINITE_TIMEOUT for an endless wait,
// and for one beyond the clock's range; now for a negative one.
inline bigtime_t DeadlineFor(bigtime_t timeout)
{
	bigtime_t now = system_time();
	if (timeout >= B_INFINITE_TIMEOUT || timeout > B_INFINITE_TIMEOUT - now)
		return B_INFINITE_TIMEOUT;
	return now + std::max<bigtime_t>(timeout, 0);
}

// Milliseconds for poll(2) for a wait of `timeout`, rounded up; -1 for an endless wait, 0 for
// none. A wait longer than poll takes ends early, which its caller allows for.
inline int PollTimeout(bigtime_t timeout)
{
	if (timeout >= B_INFINITE_TIMEOUT)
		return -1;
	if (timeout <= 0)
		return 0;
	return (int)std::min<bigtime_t>(timeout / 1000 + (timeout % 1000 != 0 ? 1 : 0), INT_MAX);
}

// The same until `deadline` (system_time); 0 once it has passed.
inline int PollTimeoutUntil(bigtime_t deadline)
{
	if (deadline >= B_INFINITE_TIMEOUT)
		return -1;
	return PollTimeout(deadline - system_time());
}

} // namespace BPrivate
