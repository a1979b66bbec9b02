// tovaris-dbus: a scripting message 'CALL' becomes a D-Bus method call, its further fields the
// call's arguments; the reply's first value, or the D-Bus error, is the message's reply. Calls
// go out without waiting, each with a time-out of its own.
#pragma once

#include <BridgeApplication.h>
#include <BusSource.h>

#include <memory>
#include <string>

class DBusBridge : public BridgeApplication {
public:
	static constexpr const char* kSignature = "application/x-vnd.Tovaris-DBus";

	DBusBridge();
	~DBusBridge() override;

private:
	void _Call(BMessage* message);
	// Replies to `message` with the outcome of `call`.
	void _Answered(BMessage* message, const std::string& call, sd_bus_message* reply);
	// The connection to "session" or "system", opened on first use and again after it closed;
	// null (and the error answered) when it cannot be had.
	BusSource* _Bus(BMessage* message, const std::string& which);

	std::unique_ptr<BusSource> fSession;
	std::unique_ptr<BusSource> fSystem;
};
