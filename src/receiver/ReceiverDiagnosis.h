// Why the receiver search found no receiver on a device, in words for the user: a device the
// account may not open (and the group to join), one another program holds (and which), one that
// does not answer, a lirc device that cannot decode, an input device without keys, no daemon. The monitor prints the whole
// sentence; the main window shows the short text in its status line while it searches.
#pragma once

#include "KeySource.h"
#include "SerPort.h"

#include <SupportDefs.h>

#include <string>
#include <vector>

struct ReceiverDiagnosis {
	// A whole sentence, with what to do where something can be done: "cannot open /dev/ttyUSB0:
	// permission denied. Your account needs to be in the group ...".
	std::string detail;
	// Short enough for the status line: "No permission for /dev/ttyUSB0 (join "dialout")".
	std::string status;
	// How much the user can do about it, to pick the device worth showing among several: a
	// higher rank is shown first (permission 3, in use 2, another failure 1, no answer 0).
	int rank = 0;
};

// What a device of kind `kind` named `name` (a device path, or a daemon entry of the list) that
// gave `status` in a search pass says. B_NAME_TOO_LONG with an empty name is an entry of the list
// too long to be a path.
ReceiverDiagnosis DiagnoseDevice(SourceKind kind, const std::string& name, status_t status);

// A pass whose device list was empty.
ReceiverDiagnosis DiagnoseEmptyList();

// What the search looks at in a pass of `devices`: "IRMAN", each kernel and input device and
// "LIRC daemon", joined by ", ", as the status line names it while nothing is wrong with any of
// them.
std::string SearchedKinds(const std::vector<SerPortDeviceResult>& devices);

// The status line during a search: the most telling diagnosis of the pass, or "Searching
// receiver (...)" with what is searched when every device is merely silent or absent.
std::string SearchStatusText(const std::vector<SerPortDeviceResult>& devices);

// The program that holds `path` open, as "minicom (process 1234)"; "" when none of the processes
// this account can see holds it.
std::string HolderOf(const std::string& path);
