#include "SessionBus.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

namespace tovaris_test {

SessionBus::SessionBus()
{
	std::string socket = fDir.File("bus");
	fAddress = "unix:path=" + socket;
	// The session bus's own rules, without its service folders.
	std::string config = fDir.Write("session.conf",
		"<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
		" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
		"<busconfig>\n"
		"  <type>session</type>\n"
		"  <listen>"
			+ fAddress
			+ "</listen>\n"
			  "  <auth>EXTERNAL</auth>\n"
			  "  <policy context=\"default\">\n"
			  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
			  "    <allow eavesdrop=\"true\"/>\n"
			  "    <allow own=\"*\"/>\n"
			  "  </policy>\n"
			  "</busconfig>\n");
	std::string configArgument = "--config-file=" + config;
	// It warns of limits it may not raise in a container; the test has no use for that.
	fDaemon = std::make_unique<ChildProcess>(
		std::vector<std::string>{"dbus-daemon", configArgument, "--nofork", "--nopidfile"},
		ChildOptions{.output = ChildStream::Discard,
			.error = ChildStream::Discard,
			.stopGently = true});
	if (!fDaemon->Started())
		return;
	fStarted = WaitUntil(
		[&] {
			sd_bus* bus = Connect();
			if (bus == nullptr)
				return false;
			sd_bus_unref(bus);
			return true;
		},
		std::chrono::seconds(10));
	fAddressVariable = std::make_unique<ScopedEnv>("DBUS_SESSION_BUS_ADDRESS", fAddress.c_str());
}

SessionBus::~SessionBus()
{
	fAddressVariable.reset();
	fDaemon.reset();
}

sd_bus* SessionBus::Connect() const
{
	sd_bus* bus = nullptr;
	if (sd_bus_new(&bus) < 0)
		return nullptr;
	if (sd_bus_set_address(bus, fAddress.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0
		|| sd_bus_start(bus) < 0) {
		sd_bus_unref(bus);
		return nullptr;
	}
	return bus;
}

bool SessionBus::WaitForName(const std::string& name, std::chrono::milliseconds timeout) const
{
	sd_bus* bus = Connect();
	if (bus == nullptr)
		return false;
	bool found = WaitUntil(
		[&] {
			sd_bus_message* reply = nullptr;
			int has = 0;
			if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
					"org.freedesktop.DBus", "NameHasOwner", nullptr, &reply, "s", name.c_str())
				< 0)
				return false;
			sd_bus_message_read(reply, "b", &has);
			sd_bus_message_unref(reply);
			return has != 0;
		},
		timeout);
	sd_bus_unref(bus);
	return found;
}

BusService::BusService(const SessionBus& bus, const std::string& name, const std::string& path,
	Handler handler)
	: fBus(bus.Connect()),
	  fHandler(std::move(handler))
{
	fWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	if (fBus == nullptr || fWake < 0)
		return;
	if (sd_bus_add_object(fBus, nullptr, path.c_str(), _Call, this) < 0
		|| sd_bus_request_name(fBus, name.c_str(), 0) < 0)
		return;
	fReady = true;
	fThread = std::thread([this] { _Serve(); });
}

BusService::~BusService()
{
	fStop = true;
	if (fThread.joinable()) {
		uint64_t one = 1;
		(void)!write(fWake, &one, sizeof(one));
		fThread.join();
	}
	if (fWake >= 0)
		close(fWake);
	if (fBus != nullptr)
		sd_bus_flush_close_unref(fBus);
}

int BusService::_Call(sd_bus_message* call, void* data, sd_bus_error*)
{
	return ((BusService*)data)->fHandler(call);
}

void BusService::_Serve()
{
	while (!fStop) {
		while (sd_bus_process(fBus, nullptr) > 0) {
		}
		pollfd descriptors[2] = {{sd_bus_get_fd(fBus), (short)sd_bus_get_events(fBus), 0},
			{fWake, POLLIN, 0}};
		if (poll(descriptors, 2, -1) < 0 && errno != EINTR)
			return;
	}
}

} // namespace tovaris_test
