/*
 * Reports on a stream why no receiver is in use, and holds back what was already said. Each search
 * pass is compared with the one before it, and the found and lost reports reset that memory.
 */
#include "MonitorDiagnostics.h"

#include <ReceiverDiagnosis.h>

namespace {

const char* const kPrefix = "tovaris-monitor: ";
const char* const kStillSearching = " Still searching.";

} // namespace

void MonitorDiagnostics::SearchPassEnded(const std::vector<SerPortDeviceResult>& devices)
{
	if (devices.empty()) {
		if (!fToldEmptyList)
			fprintf(fStream, "%s%s%s\n", kPrefix, DiagnoseEmptyList().detail.c_str(),
				kStillSearching);
		fToldEmptyList = true;
		fLastPass.clear();
		return;
	}
	fToldEmptyList = false;

	// Built afresh, so a device missing from this pass is forgotten and is told again when it
	// returns, even with the same status.
	std::map<std::string, status_t> pass;
	for (const SerPortDeviceResult& device : devices) {
		auto last = fLastPass.find(device.name);
		if (last == fLastPass.end() || last->second != device.status)
			_TellDevice(device);
		pass[device.name] = device.status;
	}
	fLastPass.swap(pass);
}

void MonitorDiagnostics::_TellDevice(const SerPortDeviceResult& device)
{
	ReceiverDiagnosis diagnosis = DiagnoseDevice(KindOfEntry(device.name), device.name,
		device.status);
	fprintf(fStream, "%s%s%s\n", kPrefix, diagnosis.detail.c_str(), kStillSearching);
}

void MonitorDiagnostics::ReceiverFound(const char* device)
{
	fprintf(fStream, "%sthe receiver answered on %s.\n", kPrefix, device);
	// With the memory emptied, a search after a later loss tells each device's condition anew.
	fLastPass.clear();
	fToldEmptyList = false;
	fToldLost = false;
}

void MonitorDiagnostics::ReadFailed(const char* device, status_t error)
{
	if (fToldLost)
		return;
	fToldLost = true;
	fprintf(fStream, "%slost the receiver on %s (%s). Searching for it again.\n", kPrefix, device,
		strerror_status(error));
}
