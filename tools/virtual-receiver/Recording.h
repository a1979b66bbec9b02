// Recordings of a remote: one line per code received, its time in seconds since the first code
// then its six bytes in hexadecimal ("0.104213 01 02 03 04 05 06"). tovaris-monitor --record
// writes them and tovaris-virtual-receiver --replay plays them back, so that a report of a double
// press or a missed release can come with the timing that caused it.
#pragma once

#include <OS.h>
#include <SupportDefs.h>

#include <array>
#include <string>
#include <vector>

struct RecordedCode {
	// Microseconds since the first code.
	bigtime_t time = 0;
	std::array<uint8, 6> code = {};
};

// One line of a recording, with its newline.
std::string FormatRecordedCode(bigtime_t time, const uint8* code);

// Reads a recording; blank lines and lines starting with # are skipped. Times must not go back.
// False, with the line's number and what is wrong in `error`, for a file that is not one.
bool ReadRecording(const char* path, std::vector<RecordedCode>* codes, std::string* error);
