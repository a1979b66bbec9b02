// The device side that the virtual receiver and the virtual remote share: a pseudo-terminal set up
// as an IRman's serial line, which answers the program's probe as the hardware does.
#pragma once

#include <OS.h>
#include <SupportDefs.h>

#include <deque>
#include <string>

class VirtualIrman {
public:
	VirtualIrman() = default;
	~VirtualIrman() { HangUp(); }
	VirtualIrman(const VirtualIrman&) = delete;
	VirtualIrman& operator=(const VirtualIrman&) = delete;

	// Creates the pseudo-terminal; false with a message on standard error, after `program`'s
	// name, when that fails.
	bool Create(const char* program);
	const char* DevicePath() const { return fDevicePath.c_str(); }
	// Our side, non-blocking: poll it for the bytes the program writes. -1 once hung up.
	int Descriptor() const { return fMaster; }
	// The program's side, which we hold open too.
	int DeviceSide() const { return fSlave; }
	bool IsHungUp() const { return fHungUp; }

	// Takes what the program wrote; each probe ("IR") schedules an answer.
	void ReadDevice();
	// Answers given to later probes.
	void SetAnswer(const std::string& answer)
	{
		fAnswer = answer;
		fSilent = false;
	}
	void SetSilent() { fSilent = true; }
	void SetAnswerDelay(bigtime_t delay) { fAnswerDelay = delay; }
	int32 Probes() const { return fProbes; }

	// When the next answer is due; B_INFINITE_TIMEOUT when none is.
	bigtime_t NextAnswer() const;
	// The next answer due by `now`, taken off the schedule; false when none is.
	bool TakeDueAnswer(bigtime_t now, std::string* answer);

	// Writes to the device; bytes that find no room are lost, as on a serial line nobody reads.
	void Write(const uint8* bytes, size_t count);
	// Closes both sides, as an unplugged receiver.
	void HangUp();

private:
	int fMaster = -1;
	// Our own hold on the device side, so that the pseudo-terminal lives (and keeps its raw
	// settings) between the opens of the program that probes it.
	int fSlave = -1;
	std::string fDevicePath;
	bool fHungUp = false;

	std::string fAnswer = "OK";
	bool fSilent = false;
	bigtime_t fAnswerDelay = 0;
	bool fLastByteWasI = false;
	int32 fProbes = 0;
	std::deque<bigtime_t> fAnswersDue;
};
