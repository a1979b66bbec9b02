// A desktop notification server for one test: owns org.freedesktop.Notifications on a private
// session bus and records every Notify call it answers, from the bus service's thread.
#pragma once

#include <SessionBus.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tovaris_test {

struct Notification {
	std::string appName;
	uint32_t replacesId = 0;
	std::string icon;
	std::string summary;
	std::string body;
	int32_t expireTimeout = 0;
};

class FakeNotificationServer {
public:
	explicit FakeNotificationServer(const SessionBus& bus);

	// True once it owns its name.
	bool Ready() const { return fService.Ready(); }
	// The Notify calls so far, in the order they came.
	std::vector<Notification> Calls() const;
	// True when at least `count` calls have come within `timeout`.
	bool WaitForCalls(size_t count,
		std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

private:
	int _Call(sd_bus_message* call);

	mutable std::mutex fLock;
	std::vector<Notification> fCalls;
	uint32_t fNextId = 1;
	// Last: it calls back into the members above from its thread.
	BusService fService;
};

} // namespace tovaris_test
