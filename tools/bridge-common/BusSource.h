// A D-Bus connection (sd-bus) served by a looper's own poll: its descriptor is a loop source
// whose events follow what the connection waits for, and its time-out (a call's deadline) is a
// looper timer. No thread of its own, and no wake-up while nothing happens.
#pragma once

#include <Looper.h>

#include <functional>
#include <string>
#include <systemd/sd-bus.h>

class BusSource {
public:
	// Takes over `bus` (one reference); `closed` runs on the looper's thread when the
	// connection ends, with the reason. It must not destroy the source.
	BusSource(sd_bus* bus, std::function<void(const std::string& reason)> closed = {});
	~BusSource();
	BusSource(const BusSource&) = delete;
	BusSource& operator=(const BusSource&) = delete;

	sd_bus* Bus() const { return fBus; }
	bool IsOpen() const { return fBus != nullptr && !fClosed; }

	// With the looper locked: registers the descriptor and the time-out with `looper`.
	status_t Attach(BLooper* looper);
	// With the looper locked: handles everything the connection has read or can write now.
	void Process();
	// Before the loop waits: the events to wait for and the time-out, after the bridge's calls.
	void BeforeWait();
	// When the connection must be processed next without an event (a call's deadline).
	bigtime_t NextTimedEvent() const;

private:
	void _Close(const std::string& reason);

	sd_bus* fBus;
	std::function<void(const std::string&)> fClosedHook;
	BLooper* fLooper = nullptr;
	int32 fSource = -1;
	int32 fTimer = -1;
	short fEvents = 0;
	bool fClosed = false;
};

// "name: message" of a D-Bus error, or the text of `result` when the error is not set.
std::string BusErrorText(const sd_bus_error* error, int result);
