/*
 * Answers Notify calls on a test's bus and keeps what they carried. BusService runs _Call on its
 * own thread while the test reads through Calls and WaitForCalls, so fLock guards both the list
 * and the id counter.
 */
#include "FakeNotificationServer.h"

#include <cstring>

namespace tovaris_test {

FakeNotificationServer::FakeNotificationServer(const SessionBus& bus)
	: fService(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
		[this](sd_bus_message* call) { return _Call(call); })
{
}

int FakeNotificationServer::_Call(sd_bus_message* call)
{
	// Zero tells sd-bus that this handler did not take the call.
	if (strcmp(sd_bus_message_get_interface(call), "org.freedesktop.Notifications") != 0
		|| strcmp(sd_bus_message_get_member(call), "Notify") != 0)
		return 0;
	const char* appName = nullptr;
	const char* icon = nullptr;
	const char* summary = nullptr;
	const char* body = nullptr;
	Notification notification;
	int result = sd_bus_message_read(call, "susss", &appName, &notification.replacesId, &icon,
		&summary, &body);
	// Actions and hints are not kept; the expiry comes after them.
	if (result >= 0)
		result = sd_bus_message_skip(call, "asa{sv}");
	if (result >= 0)
		result = sd_bus_message_read(call, "i", &notification.expireTimeout);
	if (result < 0)
		return sd_bus_reply_method_errorf(call, "org.freedesktop.DBus.Error.InvalidArgs",
			"not a Notify call: %s", strerror(-result));
	// The strings read point into the message, so they are copied before the call is over.
	notification.appName = appName;
	notification.icon = icon;
	notification.summary = summary;
	notification.body = body;
	uint32_t id;
	{
		// Recorded before the reply goes out, so a client that has its answer finds its call in
		// Calls(). The first call gets id 1.
		std::lock_guard<std::mutex> hold(fLock);
		fCalls.push_back(notification);
		id = fNextId++;
	}
	return sd_bus_reply_method_return(call, "u", id);
}

std::vector<Notification> FakeNotificationServer::Calls() const
{
	std::lock_guard<std::mutex> hold(fLock);
	return fCalls;
}

bool FakeNotificationServer::WaitForCalls(size_t count, std::chrono::milliseconds timeout) const
{
	return WaitUntil([&] { return Calls().size() >= count; }, timeout);
}

} // namespace tovaris_test
