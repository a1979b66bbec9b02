// tovaris-virtual-receiver: an IRman infrared receiver on a pseudo-terminal, for tests and for
// trying the program without the hardware. See ReceiverCommandHelp() for what it takes.
#include "ReceiverCommand.h"
#include "Recording.h"
#include "VirtualIrman.h"

#include <OS.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// 10 bits a byte (start, 8 data, stop) at 9600 bit/s: a 6-byte code takes 6.25 ms on the line.
const bigtime_t kByteTime = 1000000 * 10 / 9600;
// The program reads the answer 200 ms after its probe, waits half a second more and throws away
// whatever came meanwhile: a replay starts well after that, so that its first codes are not lost.
const bigtime_t kReplayAfterProbe = 1500000;
// After the last code of a replay, longer than the program's release delay (200 ms), so that it
// sees the key released as it would with the hardware, not lost with the receiver.
const bigtime_t kReplayTail = 500000;

class VirtualReceiver {
public:
	VirtualReceiver(bool timestamps, bool burst) : fTimestamps(timestamps), fBurst(burst) {}

	// Creates the pseudo-terminal; false with a message on standard error when that fails.
	bool Create() { return fDevice.Create("tovaris-virtual-receiver"); }
	const char* DevicePath() const { return fDevice.DevicePath(); }
	// Sends `codes` instead of taking commands: the first once the program has found us, each
	// at its time after the first, and ends after the last.
	void Replay(std::vector<RecordedCode> codes)
	{
		fReplay = std::move(codes);
		fReplaying = true;
	}
	// Runs until quit or the end of input; returns the exit status.
	int Run();

private:
	void _Reply(const std::string& line);
	void _ReadDevice();
	void _RunReplay(bigtime_t now);
	bool _ReplayEnded() const
	{
		return fReplayTailUntil > 0 && fLine.empty() && system_time() >= fReplayTailUntil;
	}
	void _ReadInput();
	// Takes buffered commands while no hold or pause holds them up.
	void _TakeCommands();
	void _Execute(const ReceiverCommand& command);
	void _RunTimers();
	bigtime_t _NextTimer() const;
	bool _Busy() const { return fHoldRemaining > 0 || fPauseUntil > 0 || !fLine.empty(); }
	// Queues bytes for the line, or writes them at once with --burst.
	void _Send(const uint8* bytes, size_t count);
	// Writes the queued bytes that are due, one every kByteTime.
	void _SendDue(bigtime_t now);
	// Writes to the device; bytes that find no room are lost, as on a serial line nobody reads.
	void _Write(const uint8* bytes, size_t count);
	// Acknowledges a key, raw or hold once its last byte is on the line.
	void _ReplyWhenSent();
	void _ReplyWritten();
	void _HangUp();

	bool fTimestamps;
	bool fBurst;
	VirtualIrman fDevice;

	std::vector<uint8> fHoldCode;
	int32 fHoldRemaining = 0;
	bigtime_t fHoldInterval = 0;
	bigtime_t fHoldNext = 0;
	bigtime_t fPauseUntil = 0;
	bigtime_t fLastWrite = 0;
	// Bytes written since the last count of what the device has not read.
	size_t fSentSincePending = 0;
	// Bytes still to go out at the line rate, and when the first of them is due.
	std::deque<uint8> fLine;
	bigtime_t fLineNext = 0;
	bool fReplyPending = false;

	std::vector<RecordedCode> fReplay;
	bool fReplaying = false;
	size_t fReplayNext = 0;
	// 0 until the program has found us; then when the first code goes out.
	bigtime_t fReplayStart = 0;
	int32 fReplayProbes = 0;
	// After the last code, long enough for the program to see the key released.
	bigtime_t fReplayTailUntil = 0;

	std::string fInput;
	bool fInputEnded = false;
	bool fQuit = false;
};

void VirtualReceiver::_Reply(const std::string& line)
{
	std::string text = line + "\n";
	const char* data = text.data();
	size_t left = text.size();
	while (left > 0) {
		ssize_t written = write(STDOUT_FILENO, data, left);
		if (written < 0 && errno == EINTR)
			continue;
		if (written <= 0) {
			// Nobody listens any more: nothing left to do.
			fQuit = true;
			return;
		}
		data += written;
		left -= written;
	}
}

void VirtualReceiver::_Send(const uint8* bytes, size_t count)
{
	if (fBurst) {
		_Write(bytes, count);
		return;
	}
	if (fLine.empty())
		fLineNext = system_time();
	fLine.insert(fLine.end(), bytes, bytes + count);
	_SendDue(system_time());
}

void VirtualReceiver::_SendDue(bigtime_t now)
{
	// Due times follow the first byte's, so a late wake-up sends what is due together instead of
	// stretching the code.
	uint8 due[256];
	size_t count = 0;
	while (!fLine.empty() && fLineNext <= now && count < sizeof(due)) {
		due[count++] = fLine.front();
		fLine.pop_front();
		fLineNext += kByteTime;
	}
	if (count > 0)
		_Write(due, count);
	if (fLine.empty() && fReplyPending) {
		fReplyPending = false;
		_ReplyWritten();
	}
}

void VirtualReceiver::_ReplyWhenSent()
{
	if (fLine.empty())
		_ReplyWritten();
	else
		fReplyPending = true;
}

void VirtualReceiver::_Write(const uint8* bytes, size_t count)
{
	fDevice.Write(bytes, count);
	fLastWrite = system_time();
	fSentSincePending += count;
}

void VirtualReceiver::_ReplyWritten()
{
	_Reply(fTimestamps ? "ok " + std::to_string(fLastWrite) : "ok");
}

void VirtualReceiver::_HangUp()
{
	fDevice.HangUp();
	fLine.clear();
}

void VirtualReceiver::_ReadDevice()
{
	fDevice.ReadDevice();
}

void VirtualReceiver::_ReadInput()
{
	char buffer[4096];
	ssize_t length = read(STDIN_FILENO, buffer, sizeof(buffer));
	if (length < 0 && errno == EINTR)
		return;
	if (length <= 0) {
		fInputEnded = true;
		return;
	}
	fInput.append(buffer, length);
}

void VirtualReceiver::_TakeCommands()
{
	while (!_Busy() && !fQuit) {
		size_t end = fInput.find('\n');
		if (end == std::string::npos) {
			// A last line without its newline still counts once the input has ended.
			if (!fInputEnded || fInput.empty())
				return;
			end = fInput.size();
		}
		std::string line = fInput.substr(0, end);
		fInput.erase(0, std::min(end + 1, fInput.size()));
		if (!line.empty() && line.back() == '\r')
			line.pop_back();

		ReceiverCommand command;
		std::string error;
		if (!ParseReceiverCommand(line, &command, &error)) {
			_Reply("error: " + error);
			continue;
		}
		_Execute(command);
	}
}

void VirtualReceiver::_Execute(const ReceiverCommand& command)
{
	using Kind = ReceiverCommand::Kind;
	bool needsDevice = command.kind == Kind::kKey || command.kind == Kind::kHold
		|| command.kind == Kind::kRaw || command.kind == Kind::kPending
		|| command.kind == Kind::kHangUp;
	if (needsDevice && fDevice.IsHungUp()) {
		_Reply("error: the device is hung up");
		return;
	}

	switch (command.kind) {
		case Kind::kNone:
			return;
		case Kind::kKey:
		case Kind::kRaw:
			_Send(command.bytes.data(), command.bytes.size());
			_ReplyWhenSent();
			return;
		case Kind::kHold:
			fHoldCode = command.bytes;
			fHoldRemaining = command.count;
			fHoldInterval = (bigtime_t)command.milliseconds * 1000;
			fHoldNext = system_time();
			_RunTimers();
			return;
		case Kind::kAnswer:
			fDevice.SetAnswer(command.text);
			break;
		case Kind::kSilent:
			fDevice.SetSilent();
			break;
		case Kind::kDelay:
			fDevice.SetAnswerDelay((bigtime_t)command.milliseconds * 1000);
			break;
		case Kind::kPause:
			fPauseUntil = system_time() + (bigtime_t)command.milliseconds * 1000;
			// Acknowledged when it ends, so that a script can wait for it.
			return;
		case Kind::kProbes:
			_Reply("ok " + std::to_string(fDevice.Probes()));
			return;
		case Kind::kPending: {
			// Written bytes reach the device's input queue a moment later, one hand-over at a
			// time (the kernel moves them from a work queue), so a count taken at once could miss
			// bytes still on their way. Wait until all of them show, or until a reader has
			// plainly had some.
			int waiting = 0;
			ioctl(fDevice.DeviceSide(), FIONREAD, &waiting);
			bigtime_t until = system_time() + 500000;
			while (fSentSincePending > 0 && (size_t)waiting < fSentSincePending
				&& system_time() < until) {
				snooze(1000);
				ioctl(fDevice.DeviceSide(), FIONREAD, &waiting);
			}
			fSentSincePending = 0;
			_Reply("ok " + std::to_string(waiting));
			return;
		}
		case Kind::kHangUp:
			_HangUp();
			break;
		case Kind::kQuit:
			fQuit = true;
			break;
		case Kind::kHelp: {
			std::string help = ReceiverCommandHelp();
			help.pop_back();
			_Reply(help);
			break;
		}
	}
	_Reply("ok");
}

void VirtualReceiver::_RunReplay(bigtime_t now)
{
	// Until the first code is out, each probe (a search that did not take our answer, say) puts
	// the start off again.
	if (fReplayNext == 0 && fDevice.Probes() > fReplayProbes) {
		fReplayProbes = fDevice.Probes();
		fReplayStart = now + kReplayAfterProbe;
	}
	if (fReplayStart == 0)
		return;
	while (fReplayNext < fReplay.size() && fReplayStart + fReplay[fReplayNext].time <= now
		&& fLine.empty()) {
		_Send(fReplay[fReplayNext].code.data(), fReplay[fReplayNext].code.size());
		fReplayNext++;
	}
	if (fReplayNext == fReplay.size() && fLine.empty() && fReplayTailUntil == 0)
		fReplayTailUntil = now + kReplayTail;
}

bigtime_t VirtualReceiver::_NextTimer() const
{
	bigtime_t next = B_INFINITE_TIMEOUT;
	next = std::min(next, fDevice.NextAnswer());
	if (fReplaying && fReplayStart > 0 && fReplayNext < fReplay.size())
		next = std::min(next, fReplayStart + fReplay[fReplayNext].time);
	if (fReplayTailUntil > 0)
		next = std::min(next, fReplayTailUntil);
	if (fHoldRemaining > 0)
		next = std::min(next, fHoldNext);
	if (fPauseUntil > 0)
		next = std::min(next, fPauseUntil);
	if (!fLine.empty())
		next = std::min(next, fLineNext);
	return next;
}

void VirtualReceiver::_RunTimers()
{
	bigtime_t now = system_time();
	_SendDue(now);
	std::string answer;
	while (fDevice.TakeDueAnswer(now, &answer))
		_Send(reinterpret_cast<const uint8*>(answer.data()), answer.size());
	if (fReplaying)
		_RunReplay(now);
	// Repeats keep to their schedule from the first one, so a late wake-up does not stretch it;
	// on the line a repeat waits for the code before it to have gone out.
	while (fHoldRemaining > 0 && fHoldNext <= now && fLine.empty()) {
		_Send(fHoldCode.data(), fHoldCode.size());
		fHoldNext += fHoldInterval;
		if (--fHoldRemaining == 0)
			_ReplyWhenSent();
	}
	if (fPauseUntil > 0 && fPauseUntil <= now) {
		fPauseUntil = 0;
		_Reply("ok");
	}
}

int VirtualReceiver::Run()
{
	while (!fQuit) {
		_RunTimers();
		_TakeCommands();
		if (fQuit)
			break;
		if (fReplaying ? _ReplayEnded() : fInputEnded && !_Busy() && fInput.empty())
			break;

		pollfd entries[2];
		nfds_t count = 0;
		int inputIndex = -1;
		int deviceIndex = -1;
		if (!fReplaying && !fInputEnded && !_Busy()) {
			inputIndex = count;
			entries[count++] = {STDIN_FILENO, POLLIN, 0};
		}
		if (fDevice.Descriptor() >= 0) {
			deviceIndex = count;
			entries[count++] = {fDevice.Descriptor(), POLLIN, 0};
		}
		bigtime_t next = _NextTimer();
		// In microseconds: poll's milliseconds would stretch the line's 1.04 ms a byte to 2 ms.
		timespec timeout = {};
		if (next != B_INFINITE_TIMEOUT) {
			bigtime_t wait = std::max<bigtime_t>(next - system_time(), 0);
			timeout.tv_sec = wait / 1000000;
			timeout.tv_nsec = (wait % 1000000) * 1000;
		}
		int ready = ppoll(entries, count, next != B_INFINITE_TIMEOUT ? &timeout : nullptr, nullptr);
		if (ready < 0) {
			if (errno == EINTR)
				continue;
			fprintf(stderr, "tovaris-virtual-receiver: poll: %s\n", strerror(errno));
			return 1;
		}
		if (deviceIndex >= 0 && (entries[deviceIndex].revents & POLLIN) != 0)
			_ReadDevice();
		if (inputIndex >= 0 && entries[inputIndex].revents != 0)
			_ReadInput();
	}
	return 0;
}

} // namespace

int main(int argc, char** argv)
{
	bool timestamps = false;
	bool burst = false;
	const char* replay = nullptr;
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
			fputs(ReceiverCommandHelp(), stdout);
			return 0;
		}
		if (strcmp(argv[i], "--timestamps") == 0) {
			timestamps = true;
			continue;
		}
		if (strcmp(argv[i], "--burst") == 0) {
			burst = true;
			continue;
		}
		if (strcmp(argv[i], "--replay") == 0 && i + 1 < argc) {
			replay = argv[++i];
			continue;
		}
		fprintf(stderr, "tovaris-virtual-receiver: unknown option %s (try --help)\n", argv[i]);
		return 2;
	}
	// A reader that went away ends us through a failed write, not a signal.
	signal(SIGPIPE, SIG_IGN);

	VirtualReceiver receiver(timestamps, burst);
	if (replay != nullptr) {
		std::vector<RecordedCode> codes;
		std::string error;
		if (!ReadRecording(replay, &codes, &error)) {
			fprintf(stderr, "tovaris-virtual-receiver: %s\n", error.c_str());
			return 2;
		}
		receiver.Replay(std::move(codes));
	}
	if (!receiver.Create())
		return 1;
	printf("%s\n", receiver.DevicePath());
	fflush(stdout);
	return receiver.Run();
}
