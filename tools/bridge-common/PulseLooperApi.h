// libpulse's main loop interface served by a looper: the server's descriptors become loop
// sources and its timers looper timers, so the bridge sleeps in the looper's one poll() and
// wakes only when the server writes or a timer is due. Nothing of it is specific to the volume:
// any looper that talks to the sound server can use it.
//
// Every call comes on the looper's thread with the looper locked, as libpulse runs
// single-threaded; make it with the looper locked.
#pragma once

#include <Looper.h>

#include <pulse/mainloop-api.h>

#include <memory>
#include <vector>

class PulseLooperApi {
public:
	explicit PulseLooperApi(BLooper* looper);
	// Frees the events libpulse left, calling their destroy callbacks. Free the context first.
	~PulseLooperApi();
	PulseLooperApi(const PulseLooperApi&) = delete;
	PulseLooperApi& operator=(const PulseLooperApi&) = delete;

	pa_mainloop_api* Api() { return &fApi; }

	// The time of the next armed timer (system_time() units); 0 while a deferred event is
	// enabled, since the loop then comes round again without sleeping.
	bigtime_t NextTimedEvent() const;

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

	// Deferred events run, and freed events are deleted, from a timer due at once: it comes
	// round every loop while one is enabled, and never otherwise.
	void _ArmDeferred();
	void _RunDeferred();
	void _Collect();

	pa_mainloop_api fApi;
	BLooper* fLooper;
	// Freed events stay in these lists, marked dead, until no callback can be running on them.
	std::vector<std::unique_ptr<pa_io_event>> fIoEvents;
	std::vector<std::unique_ptr<pa_time_event>> fTimeEvents;
	std::vector<std::unique_ptr<pa_defer_event>> fDeferEvents;
	bool fHasDead = false;
	int32 fDeferTimer = -1;
	bool fEnding = false;
};
