// libpulse's main loop interface served by a looper: the server's descriptors become loop
// sources and its timers the looper's timed event, so the bridge sleeps in the looper's one
// poll() and wakes only when the server writes or a timer is due. Nothing of it is specific to
// the volume: any looper that talks to the sound server can use it.
//
// The looper forwards three of its hooks here (BeforeWait, NextTimedEvent, TimedEvent), as a
// bridge does for each source it serves; every call comes on the looper's thread with the looper
// locked, as libpulse runs single-threaded.
#pragma once

#include <LoopSource.h>
#include <Looper.h>

#include <pulse/mainloop-api.h>

#include <memory>
#include <vector>

class PulseLooperApi : public LoopSource {
public:
	explicit PulseLooperApi(BLooper* looper);
	// Frees the events libpulse left, calling their destroy callbacks. Free the context first.
	~PulseLooperApi() override;
	PulseLooperApi(const PulseLooperApi&) = delete;
	PulseLooperApi& operator=(const PulseLooperApi&) = delete;

	pa_mainloop_api* Api() { return &fApi; }

	// Runs the enabled deferred events and deletes the freed ones.
	void BeforeWait() override;
	// The time of the next enabled timer (system_time() units); 0 while a deferred event is
	// enabled, so that the loop comes round again without sleeping.
	bigtime_t NextTimedEvent() const override;
	// Fires the timers that are due.
	void TimedEvent() override;

	// How many events of each kind are live, for tests of the bookkeeping.
	int32 CountIoEvents() const;
	int32 CountTimeEvents() const;

private:
	static pa_io_event* _IoNew(pa_mainloop_api* api, int fd, pa_io_event_flags_t events,
		pa_io_event_cb_t callback, void* userdata);
	static void _IoEnable(pa_io_event* event, pa_io_event_flags_t events);
	static void _IoFree(pa_io_event* event);
	static void _IoSetDestroy(pa_io_event* event, pa_io_event_destroy_cb_t callback);
	static pa_time_event* _TimeNew(pa_mainloop_api* api, const struct timeval* tv,
		pa_time_event_cb_t callback, void* userdata);
	static void _TimeRestart(pa_time_event* event, const struct timeval* tv);
	static void _TimeFree(pa_time_event* event);
	static void _TimeSetDestroy(pa_time_event* event, pa_time_event_destroy_cb_t callback);
	static pa_defer_event* _DeferNew(pa_mainloop_api* api, pa_defer_event_cb_t callback,
		void* userdata);
	static void _DeferEnable(pa_defer_event* event, int enable);
	static void _DeferFree(pa_defer_event* event);
	static void _DeferSetDestroy(pa_defer_event* event, pa_defer_event_destroy_cb_t callback);
	static void _Quit(pa_mainloop_api* api, int retval);

	void _Collect();

	pa_mainloop_api fApi;
	BLooper* fLooper;
	// Freed events stay in these lists, marked dead, until no callback can be running on them.
	std::vector<std::unique_ptr<pa_io_event>> fIoEvents;
	std::vector<std::unique_ptr<pa_time_event>> fTimeEvents;
	std::vector<std::unique_ptr<pa_defer_event>> fDeferEvents;
	bool fHasDead = false;
};
