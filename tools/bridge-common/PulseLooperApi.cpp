/*
 * Adapts a BLooper to libpulse's table of main loop functions: descriptors go to AddSource, times
 * to AddTimer, and deferred events share one timer that is due at once while there is work. Each
 * event is a heap object owned by a list, and its address is both libpulse's handle and what the
 * looper's lambdas capture. Freeing an event detaches it from the looper and marks it dead;
 * _RunDeferred erases it later, after the deferred callbacks have run. The looper must outlive
 * this object, whose destructor still removes sources and timers from it.
 */
#include "PulseLooperApi.h"

#include <Errors.h>
#include <OS.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <sys/time.h>

// libpulse declares these opaque for the main loop implementation to define.
struct pa_io_event {
	PulseLooperApi* owner;
	int fd;
	int32 source;
	pa_io_event_cb_t callback;
	void* userdata;
	pa_io_event_destroy_cb_t destroy = nullptr;
	bool dead = false;
};

struct pa_time_event {
	PulseLooperApi* owner;
	int32 timer;
	pa_time_event_cb_t callback;
	void* userdata;
	pa_time_event_destroy_cb_t destroy = nullptr;
	bool dead = false;
};

struct pa_defer_event {
	PulseLooperApi* owner;
	// Stays set after the callback has run, so the event repeats on every pass until _DeferEnable
	// or _DeferFree clears it.
	bool enabled;
	pa_defer_event_cb_t callback;
	void* userdata;
	pa_defer_event_destroy_cb_t destroy = nullptr;
	bool dead = false;
};

namespace {

// libpulse marks a time on the monotonic clock by setting this bit of tv_usec (its
// pa_timeval_rtstore); a time without it is on the wall clock.
constexpr suseconds_t kMonotonicFlag = 1 << 30;

// Converts libpulse's time to system_time() microseconds. With the flag, 12 s and 500000 us give
// 12500000; without it, a wall-clock time 5 s ahead of now gives system_time() + 5000000. Null
// becomes B_INFINITE_TIMEOUT.
bigtime_t LooperTime(const struct timeval* tv)
{
	if (tv == nullptr)
		return B_INFINITE_TIMEOUT;
	suseconds_t micros = tv->tv_usec;
	bool monotonic = (micros & kMonotonicFlag) != 0;
	micros &= ~kMonotonicFlag;
	bigtime_t at = (bigtime_t)tv->tv_sec * 1000000 + micros;
	// system_time() is the monotonic clock; a wall-clock time is moved onto it.
	return monotonic ? at : system_time() + (at - real_time_clock_usecs());
}

// Hang-up and error need no bit here: poll() reports POLLHUP and POLLERR unrequested.
short PollEvents(pa_io_event_flags_t events)
{
	short result = 0;
	if (events & PA_IO_EVENT_INPUT)
		result |= POLLIN;
	if (events & PA_IO_EVENT_OUTPUT)
		result |= POLLOUT;
	return result;
}

pa_io_event_flags_t PulseEvents(short revents)
{
	int result = PA_IO_EVENT_NULL;
	if (revents & POLLIN)
		result |= PA_IO_EVENT_INPUT;
	if (revents & POLLOUT)
		result |= PA_IO_EVENT_OUTPUT;
	// An invalid descriptor counts as a hang-up. The bits add up: POLLIN with POLLHUP gives input
	// and hang-up in one callback.
	if (revents & (POLLHUP | POLLNVAL))
		result |= PA_IO_EVENT_HANGUP;
	if (revents & POLLERR)
		result |= PA_IO_EVENT_ERROR;
	return (pa_io_event_flags_t)result;
}

PulseLooperApi* Owner(pa_mainloop_api* api)
{
	return (PulseLooperApi*)api->userdata;
}

} // namespace

PulseLooperApi::PulseLooperApi(BLooper* looper) : fLooper(looper)
{
	fApi = pa_mainloop_api{};
	fApi.userdata = this;
	fApi.io_new = _IoNew;
	fApi.io_enable = _IoEnable;
	fApi.io_free = _IoFree;
	fApi.io_set_destroy = _IoSetDestroy;
	fApi.time_new = _TimeNew;
	fApi.time_restart = _TimeRestart;
	fApi.time_free = _TimeFree;
	fApi.time_set_destroy = _TimeSetDestroy;
	fApi.defer_new = _DeferNew;
	fApi.defer_enable = _DeferEnable;
	fApi.defer_free = _DeferFree;
	fApi.defer_set_destroy = _DeferSetDestroy;
	fApi.quit = _Quit;
}

PulseLooperApi::~PulseLooperApi()
{
	// Set first, so that _ArmDeferred, which the free functions below call, cannot make or set the
	// timer again once it is removed.
	fEnding = true;
	if (fDeferTimer > 0)
		fLooper->RemoveTimer(fDeferTimer);
	for (auto& event : fIoEvents) {
		if (!event->dead)
			_IoFree(event.get());
	}
	for (auto& event : fTimeEvents) {
		if (!event->dead)
			_TimeFree(event.get());
	}
	for (auto& event : fDeferEvents) {
		if (!event->dead)
			_DeferFree(event.get());
	}
}

pa_io_event* PulseLooperApi::_IoNew(pa_mainloop_api* api, int fd, pa_io_event_flags_t events,
	pa_io_event_cb_t callback, void* userdata)
{
	PulseLooperApi* self = Owner(api);
	auto event = std::make_unique<pa_io_event>(pa_io_event{self, fd, -1, callback, userdata});
	pa_io_event* raw = event.get();
	// The captured pointer stays good when fIoEvents grows, because the list moves only the
	// unique_ptrs and not the events.
	raw->source = self->fLooper->AddSource(fd, PollEvents(events), [raw](short revents) {
		if (!raw->dead)
			raw->callback(&raw->owner->fApi, raw, raw->fd, PulseEvents(revents), raw->userdata);
	});
	// libpulse takes no failure here; unwatched, its connection would wait out its own time-out.
	if (raw->source < 0) {
		fprintf(stderr, "%s: cannot watch the sound server's connection (%s)\n",
			program_invocation_short_name, strerror_status(raw->source));
	}
	self->fIoEvents.push_back(std::move(event));
	return raw;
}

void PulseLooperApi::_IoEnable(pa_io_event* event, pa_io_event_flags_t events)
{
	// A paused source hears no hang-up either; libpulse asks for none while it wants nothing.
	event->owner->fLooper->SetSourceEvents(event->source, PollEvents(events));
}

// May be called from the event's own callback, so the memory has to survive this call; `destroy`
// runs last, with the event still readable.
void PulseLooperApi::_IoFree(pa_io_event* event)
{
	event->owner->fLooper->RemoveSource(event->source);
	event->dead = true;
	event->owner->fHasDead = true;
	event->owner->_ArmDeferred();
	if (event->destroy != nullptr)
		event->destroy(&event->owner->fApi, event, event->userdata);
}

void PulseLooperApi::_IoSetDestroy(pa_io_event* event, pa_io_event_destroy_cb_t callback)
{
	event->destroy = callback;
}

pa_time_event* PulseLooperApi::_TimeNew(pa_mainloop_api* api, const struct timeval* tv,
	pa_time_event_cb_t callback, void* userdata)
{
	PulseLooperApi* self = Owner(api);
	auto event = std::make_unique<pa_time_event>(pa_time_event{self, -1, callback, userdata});
	pa_time_event* raw = event.get();
	// Fired once; the callback restarts it if it wants more.
	raw->timer = self->fLooper->AddTimer(LooperTime(tv), [raw] {
		if (raw->dead)
			return;
		struct timeval now;
		// The callback is given the present wall-clock time, not the time the event was set for.
		gettimeofday(&now, nullptr);
		raw->callback(&raw->owner->fApi, raw, &now, raw->userdata);
	});
	self->fTimeEvents.push_back(std::move(event));
	return raw;
}

// A null `tv` disarms the timer but keeps it, so a later restart can use the same event.
void PulseLooperApi::_TimeRestart(pa_time_event* event, const struct timeval* tv)
{
	event->owner->fLooper->SetTimer(event->timer, LooperTime(tv));
}

void PulseLooperApi::_TimeFree(pa_time_event* event)
{
	event->owner->fLooper->RemoveTimer(event->timer);
	event->dead = true;
	event->owner->fHasDead = true;
	event->owner->_ArmDeferred();
	if (event->destroy != nullptr)
		event->destroy(&event->owner->fApi, event, event->userdata);
}

void PulseLooperApi::_TimeSetDestroy(pa_time_event* event, pa_time_event_destroy_cb_t callback)
{
	event->destroy = callback;
}

pa_defer_event* PulseLooperApi::_DeferNew(pa_mainloop_api* api, pa_defer_event_cb_t callback,
	void* userdata)
{
	PulseLooperApi* self = Owner(api);
	self->fDeferEvents.push_back(
		std::make_unique<pa_defer_event>(pa_defer_event{self, true, callback, userdata}));
	self->_ArmDeferred();
	return self->fDeferEvents.back().get();
}

void PulseLooperApi::_DeferEnable(pa_defer_event* event, int enable)
{
	event->enabled = enable != 0;
	event->owner->_ArmDeferred();
}

void PulseLooperApi::_DeferFree(pa_defer_event* event)
{
	event->dead = true;
	// NextTimedEvent and _ArmDeferred test only `enabled`, so a dead event left enabled would
	// count as work still to do.
	event->enabled = false;
	event->owner->fHasDead = true;
	event->owner->_ArmDeferred();
	if (event->destroy != nullptr)
		event->destroy(&event->owner->fApi, event, event->userdata);
}

void PulseLooperApi::_DeferSetDestroy(pa_defer_event* event, pa_defer_event_destroy_cb_t callback)
{
	event->destroy = callback;
}

void PulseLooperApi::_Quit(pa_mainloop_api* api, int retval)
{
	Owner(api)->fLooper->PostMessage(B_QUIT_REQUESTED);
}

void PulseLooperApi::_ArmDeferred()
{
	if (fEnding)
		return;
	// Dead events count as work too, so that they are collected even when no deferred event is
	// enabled. The timer is made at the first need and afterwards only set: to 0, a time long past
	// and so due at once, or to B_INFINITE_TIMEOUT.
	bool due = fHasDead;
	for (const auto& event : fDeferEvents)
		due = due || event->enabled;
	bigtime_t when = due ? 0 : B_INFINITE_TIMEOUT;
	if (fDeferTimer > 0)
		fLooper->SetTimer(fDeferTimer, when);
	else if (due)
		fDeferTimer = fLooper->AddTimer(when, [this] { _RunDeferred(); });
}

void PulseLooperApi::_RunDeferred()
{
	// By index: a callback may add events, which moves the list.
	for (size_t i = 0; i < fDeferEvents.size(); i++) {
		pa_defer_event* event = fDeferEvents[i].get();
		// The flags are read just before each call, so an event that an earlier callback disabled
		// or freed is skipped, while one added during the pass still runs in it.
		if (event->enabled && !event->dead)
			event->callback(&fApi, event, event->userdata);
	}
	// Erasing waits until the loop is over, since a callback may have freed its own event. Arming
	// comes after it: with fHasDead cleared, the timer can rest unless an event is still enabled.
	_Collect();
	_ArmDeferred();
}

bigtime_t PulseLooperApi::NextTimedEvent() const
{
	for (const auto& event : fDeferEvents) {
		if (event->enabled)
			return 0;
	}
	bigtime_t next = B_INFINITE_TIMEOUT;
	for (const auto& event : fTimeEvents) {
		if (!event->dead)
			next = std::min(next, fLooper->TimerDue(event->timer));
	}
	return next;
}

void PulseLooperApi::_Collect()
{
	if (!fHasDead)
		return;
	fHasDead = false;
	std::erase_if(fIoEvents, [](const auto& event) { return event->dead; });
	std::erase_if(fTimeEvents, [](const auto& event) { return event->dead; });
	std::erase_if(fDeferEvents, [](const auto& event) { return event->dead; });
}

int32 PulseLooperApi::CountIoEvents() const
{
	// Dead events not yet collected are left out: three entries with one freed count as two.
	return (int32)std::count_if(fIoEvents.begin(), fIoEvents.end(),
		[](const auto& event) { return !event->dead; });
}

int32 PulseLooperApi::CountTimeEvents() const
{
	return (int32)std::count_if(fTimeEvents.begin(), fTimeEvents.end(),
		[](const auto& event) { return !event->dead; });
}
