// What every program this one starts gets, whatever this process has set for itself: no signal
// blocked, and SIGPIPE at its default even where this process ignores it, as a shell started
// from a terminal would have them.
#pragma once

#include <signal.h>
#include <spawn.h>

namespace BPrivate {

// Sets those on `attributes` (initialised by the caller), with `flags` added to the ones that
// need.
inline void SetChildSignalDefaults(posix_spawnattr_t* attributes, short flags = 0)
{
	sigset_t none, defaults;
	sigemptyset(&none);
	sigemptyset(&defaults);
	sigaddset(&defaults, SIGPIPE);
	posix_spawnattr_setsigmask(attributes, &none);
	posix_spawnattr_setsigdefault(attributes, &defaults);
	posix_spawnattr_setflags(attributes, flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

} // namespace BPrivate
