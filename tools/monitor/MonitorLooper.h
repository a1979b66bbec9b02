// The receiver monitor's looper: prints one line per event of the receiver link, at once.
#pragma once

#include <Looper.h>

#include <cstdio>

class MonitorLooper : public BLooper {
public:
	// Lines go to `descriptor` (not owned), each in one write so that it is out as it is printed.
	explicit MonitorLooper(int descriptor);

	// Also writes each code with its time since the first to `record` (not owned), flushed at
	// once so that a monitor stopped by Ctrl-C leaves the whole recording. Call before Run().
	void SetRecord(FILE* record) { fRecord = record; }

	void MessageReceived(BMessage* message) override;

private:
	void _Print(const char* line);
	void _Record(const uint8* code);

	int fDescriptor;
	FILE* fRecord = nullptr;
	bigtime_t fFirstCode = -1;
};
