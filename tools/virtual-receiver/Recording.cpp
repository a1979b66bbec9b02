#include "Recording.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

std::string FormatRecordedCode(bigtime_t time, const uint8* code)
{
	char line[64];
	snprintf(line, sizeof(line), "%lld.%06lld %02x %02x %02x %02x %02x %02x\n",
		(long long)(time / 1000000), (long long)(time % 1000000), code[0], code[1], code[2],
		code[3], code[4], code[5]);
	return line;
}

namespace {

bool ParseLine(const std::string& line, RecordedCode* recorded)
{
	std::istringstream fields(line);
	std::string seconds;
	if (!(fields >> seconds))
		return false;
	char* end = nullptr;
	errno = 0;
	double value = strtod(seconds.c_str(), &end);
	// A week bounds the sleep that a slip in a hand-written file could ask for.
	if (errno != 0 || *end != '\0' || !std::isfinite(value) || value < 0 || value > 604800)
		return false;
	recorded->time = (bigtime_t)std::llround(value * 1000000);
	for (uint8& byte : recorded->code) {
		std::string hex;
		if (!(fields >> hex) || hex.size() > 2)
			return false;
		unsigned long parsed = strtoul(hex.c_str(), &end, 16);
		if (*end != '\0')
			return false;
		byte = (uint8)parsed;
	}
	std::string rest;
	return !(fields >> rest);
}

} // namespace

bool ReadRecording(const char* path, std::vector<RecordedCode>* codes, std::string* error)
{
	// Read whole first: a stream of the standard library cannot be opened close-on-exec.
	FILE* file = fopen(path, "re");
	if (file == nullptr) {
		*error = std::string("cannot read ") + path + ": " + strerror(errno);
		return false;
	}
	std::string text;
	char buffer[4096];
	for (size_t length; (length = fread(buffer, 1, sizeof(buffer), file)) > 0;)
		text.append(buffer, length);
	int readError = ferror(file) != 0 ? errno : 0;
	fclose(file);
	if (readError != 0) {
		*error = std::string("cannot read ") + path + ": " + strerror(readError);
		return false;
	}
	codes->clear();
	std::istringstream lines(text);
	std::string line;
	for (int number = 1; std::getline(lines, line); number++) {
		size_t start = line.find_first_not_of(" \t\r");
		if (start == std::string::npos || line[start] == '#')
			continue;
		RecordedCode recorded;
		if (!ParseLine(line, &recorded)) {
			*error = std::string(path) + ":" + std::to_string(number)
				+ ": not a time and six hexadecimal bytes";
			return false;
		}
		if (!codes->empty() && recorded.time < codes->back().time) {
			*error = std::string(path) + ":" + std::to_string(number) + ": the time goes back";
			return false;
		}
		codes->push_back(recorded);
	}
	// Times count from the first code, whatever the file starts at.
	if (!codes->empty()) {
		bigtime_t first = codes->front().time;
		for (RecordedCode& recorded : *codes)
			recorded.time -= first;
	}
	return true;
}
