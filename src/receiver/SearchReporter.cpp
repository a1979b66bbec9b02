/*
 * Sends the target a search text only when a pass's names and statuses differ from the last one
 * told. Clearing fTold makes the next pass go out even if it is the same. One lock guards the
 * target and this memory.
 */
#include "SearchReporter.h"

#include "ReceiverDiagnosis.h"

#include <MessageCodes.h>

void SearchReporter::SetTarget(const BMessenger& target)
{
	std::lock_guard<std::mutex> lock(fLock);
	fTarget = target;
	fTold = false;
}

void SearchReporter::SearchPassEnded(const std::vector<SerPortDeviceResult>& devices)
{
	std::vector<std::pair<std::string, status_t>> pass;
	for (const SerPortDeviceResult& device : devices)
		pass.emplace_back(device.name, device.status);
	std::lock_guard<std::mutex> lock(fLock);
	// The diagnosis looks through every process for a device in use: only for a change.
	if (!fTarget.IsValid() || (fTold && pass == fLastPass))
		return;
	BMessage report(kMsgReceiverSearching);
	report.AddString("status", SearchStatusText(devices).c_str());
	// The time-out of 0 keeps a full queue from holding up the search. A failed send notes
	// nothing, so the next pass tries again.
	if (fTarget.SendMessage(&report, (BHandler*)nullptr, 0) != B_OK)
		return;
	fTold = true;
	fLastPass = std::move(pass);
}

void SearchReporter::ReceiverFound(const char*)
{
	std::lock_guard<std::mutex> lock(fLock);
	fTold = false;
}

void SearchReporter::ReadFailed(const char*, status_t)
{
	std::lock_guard<std::mutex> lock(fLock);
	fTold = false;
}
