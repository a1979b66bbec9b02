// Tells the main window what the receiver search sees, for its status line: after each pass that
// found nothing, the pass's search text (ReceiverDiagnosis), posted as kMsgReceiverSearching when
// the devices of the pass or what they gave have changed since the last one told.
#pragma once

#include "SerPort.h"

#include <Messenger.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

class SearchReporter : public SerPortObserver {
public:
	// Until a target is set, nothing is posted.
	void SetTarget(const BMessenger& target);

	void SearchPassEnded(const std::vector<SerPortDeviceResult>& devices) override;
	// After a receiver, the next search is told from its first pass again.
	void ReceiverFound(const char* device) override;
	void ReadFailed(const char* device, status_t error) override;

private:
	std::mutex fLock;
	BMessenger fTarget;
	bool fTold = false;
	std::vector<std::pair<std::string, status_t>> fLastPass;
};
