// A D-Bus connection (sd-bus) served by a looper's own poll: its descriptor is a loop source
// whose events follow what the connection waits for, and its time-out (a call's deadline) is a
// looper timer. No thread of its own, and no wake-up while nothing happens.
#pragma once

#include <Looper.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <systemd/sd-bus.h>

// An sd-bus message held by RAII; Out() gives the slot that sd-bus fills.
struct BusMessageUnref {
	void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};
using BusMessage = std::unique_ptr<sd_bus_message, BusMessageUnref>;

class BusMessageOut {
public:
	explicit BusMessageOut(BusMessage& held) : fHeld(held) {}
	~BusMessageOut() { fHeld.reset(fMessage); }
	operator sd_bus_message**() { return &fMessage; }

private:
	BusMessage& fHeld;
	sd_bus_message* fMessage = nullptr;
};

inline BusMessageOut Out(BusMessage& held)
{
	return BusMessageOut(held);
}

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
	// Sends `call` without waiting: `answered` runs on the looper's thread with the reply, or
	// with an error reply once `timeout` (µs) has passed or the connection has closed. A call
	// still on its way when the source goes is cancelled, its `answered` never run.
	status_t CallAsync(BusMessage call, uint64_t timeout,
		std::function<void(sd_bus_message* reply)> answered);
	int32 CountCalls() const { return (int32)fCalls.size(); }
	// When the connection must be processed next without an event (a call's deadline).
	bigtime_t NextTimedEvent() const;

private:
	struct PendingCall;
	static int _Answered(sd_bus_message* reply, void* data, sd_bus_error* error);
	void _Close(const std::string& reason);

	sd_bus* fBus;
	std::function<void(const std::string&)> fClosedHook;
	BLooper* fLooper = nullptr;
	int32 fSource = -1;
	int32 fTimer = -1;
	short fEvents = 0;
	bool fClosed = false;
	std::map<PendingCall*, std::unique_ptr<PendingCall>> fCalls;
};

// "name: message" of a D-Bus error, or the text of `result` when the error is not set.
std::string BusErrorText(const sd_bus_error* error, int result);
