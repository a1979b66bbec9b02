// A private session bus for one test: a dbus-daemon of its own on a socket in a fresh folder,
// with no service files (nothing is started by activation), named by DBUS_SESSION_BUS_ADDRESS
// for the test and the programs it starts while the bus lives. And a small service of the
// test's own on such a bus.
#pragma once

#include <ChildProcess.h>
#include <TestSupport.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <systemd/sd-bus.h>
#include <thread>

namespace tovaris_test {

class SessionBus {
public:
	SessionBus();
	~SessionBus();
	SessionBus(const SessionBus&) = delete;
	SessionBus& operator=(const SessionBus&) = delete;

	// True once the daemon accepts connections.
	bool Started() const { return fStarted; }
	const std::string& Address() const { return fAddress; }
	// A new client connection to the bus, or null; the caller unrefs it.
	sd_bus* Connect() const;
	// True when `name` has an owner on the bus within `timeout`.
	bool WaitForName(const std::string& name,
		std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
	TempDir fDir;
	std::string fAddress;
	std::unique_ptr<ChildProcess> fDaemon;
	bool fStarted = false;
	std::unique_ptr<ScopedEnv> fAddressVariable;
};

// A service that owns `name` on `bus` and answers every method call on `path` with `handler`
// (which sends the reply), from a thread of its own.
class BusService {
public:
	using Handler = std::function<int(sd_bus_message* call)>;

	BusService(const SessionBus& bus, const std::string& name, const std::string& path,
		Handler handler);
	~BusService();
	BusService(const BusService&) = delete;
	BusService& operator=(const BusService&) = delete;

	// True once it owns its name.
	bool Ready() const { return fReady; }

private:
	static int _Call(sd_bus_message* call, void* data, sd_bus_error* error);
	void _Serve();

	sd_bus* fBus = nullptr;
	Handler fHandler;
	bool fReady = false;
	std::atomic<bool> fStop{false};
	int fWake = -1;
	std::thread fThread;
};

} // namespace tovaris_test
