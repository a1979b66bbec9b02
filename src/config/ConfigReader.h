// Reads a configuration file into a ConfigurationNode. Every error is printed as one line
// "Error at line N: text" on the standard error stream and fails the whole load. One load at a
// time: the reader's state is shared by all loads.
#pragma once

#include <ConfigurationNode.h>

#include <SupportDefs.h>

#include <sys/types.h>

// A larger configuration is refused unread, as a bindings file is.
constexpr off_t kMaxConfigurationFileSize = 64 << 20;

// Fills `node` (already constructed) from the file at `path`. True if the file had at least one
// line and no error was reported. A null or empty path, a file that cannot be opened or read, and
// an empty file give false without a message; a file of more than kMaxConfigurationFileSize
// bytes gives false with "PATH: File too large" on the standard error stream, and is not read.
bool GetConfiguration(ConfigurationNode* node, const char* path);

// Takes each tab of a load as soon as its block has been read, and owns it from then on.
class TabReceiver {
public:
	virtual ~TabReceiver() = default;
	virtual void TakeTab(TabNode* tab) = 0;
};

// The same load with every tab handed to `receiver` instead of being added to `node`'s tabs, so
// that a caller that looks at one tab at a time never holds the records of the others. The tabs
// handed over stay the receiver's also when the load fails; a null receiver
// gives the load above.
bool GetConfiguration(ConfigurationNode* node, const char* path, TabReceiver* receiver);

// The error that failed the last load, "Error at line N: text" as it went to the standard error
// stream; "" when that load reported none (it succeeded, or the file could not be read).
const char* LastConfigurationError();

// Why the last load could not read its file: B_OK when it could (whatever its lines held),
// EFBIG ("File too large") above kMaxConfigurationFileSize, else the status of opening it;
// strerror_reading says it in words.
status_t LastConfigurationReadStatus();

// A new configuration read from `path`, owned by the caller; null on any failure, in which case
// everything read so far is destroyed.
ConfigurationNode* GetConfiguration(const char* path);
