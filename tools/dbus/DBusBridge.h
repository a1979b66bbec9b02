// tovaris-dbus: a scripting message 'CALL' becomes a D-Bus method call, its further fields the
// call's arguments; the reply's first value, or the D-Bus error, is the message's reply.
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
	// The connection to "session" or "system", opened on first use and again after it closed;
	// null (and the error answered) when it cannot be had.
	BusSource* _Bus(BMessage* message, const std::string& which);
	// Appends the message's further fields to `call` as its arguments; false (and the error
	// answered) when one cannot be sent as its type.
	bool _AppendArguments(BMessage* message, sd_bus_message* call);

	std::unique_ptr<BusSource> fSession;
	std::unique_ptr<BusSource> fSystem;
};
