// Desktop notifications of failures, for when the main window is out of sight: one Notify call
// to the desktop's notification server on the session bus per failure, at most one per function
// within kQuietTime. The bus is opened at the first notification and served by the window's own
// loop; nothing waits for it, and without a bus or a server nothing is told and nothing fails.
#pragma once

#include <BusSource.h>

#include <Looper.h>

#include <map>
#include <memory>
#include <string>

class FailureNotifier {
public:
	// Between two notifications of one function.
	static const bigtime_t kQuietTime = 5000000;
	// How long a Notify call may take before it is given up.
	static const uint64_t kCallTimeout = 5000000;

	// `looper` serves the bus connection and outlives the notifier; not owned.
	explicit FailureNotifier(BLooper* looper);
	~FailureNotifier();

	// With the looper locked: tells the desktop that the function `title` failed with `text`,
	// unless one of its failures was told less than kQuietTime ago.
	void Notify(const std::string& title, const std::string& text);
	// Notify calls on their way; for tests.
	int32 CountCalls() const { return fBus != nullptr ? fBus->CountCalls() : 0; }

	// Before the looper waits: what the connection waits for, after the calls made meanwhile.
	void BeforeWait();

private:
	// The connection, opened or opened again after it closed; null without a session bus.
	BusSource* _Bus();

	BLooper* fLooper;
	std::unique_ptr<BusSource> fBus;
	bool fBusClosed = false;
	std::map<std::string, bigtime_t> fLastTold;
};

// `text` with the characters that a notification body's markup gives a meaning (&, <, >)
// written as entities, so that the whole text shows as it is.
std::string EscapeNotificationBody(const std::string& text);
