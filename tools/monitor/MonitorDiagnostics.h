// Tells the user on standard error why the monitor finds no receiver, in the receiver
// diagnosis's whole sentences. Each condition is told once, when it starts; it is told again only
// after it has ended and come back.
#pragma once

#include <SerPort.h>

#include <cstdio>
#include <map>
#include <string>

class MonitorDiagnostics : public SerPortObserver {
public:
	// Writes to `stream` (not owned).
	explicit MonitorDiagnostics(FILE* stream) : fStream(stream) {}

	void SearchPassEnded(const std::vector<SerPortDeviceResult>& devices) override;
	void ReceiverFound(const char* device) override;
	void ReadFailed(const char* device, status_t error) override;

private:
	void _TellDevice(const SerPortDeviceResult& device);

	FILE* fStream;
	bool fToldEmptyList = false;
	// What each device of the last pass gave, so that only changes are told.
	std::map<std::string, status_t> fLastPass;
	// The receiver's loss is told once per loss, until it is found again.
	bool fToldLost = false;
};
