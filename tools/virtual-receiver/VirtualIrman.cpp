#include "VirtualIrman.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

bool VirtualIrman::Create(const char* program)
{
	fMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
	if (fMaster < 0 || grantpt(fMaster) != 0 || unlockpt(fMaster) != 0) {
		fprintf(stderr, "%s: cannot create a pseudo-terminal: %s\n", program, strerror(errno));
		return false;
	}
	char name[128];
	if (ptsname_r(fMaster, name, sizeof(name)) != 0) {
		fprintf(stderr, "%s: cannot name the pseudo-terminal: %s\n", program, strerror(errno));
		return false;
	}
	fDevicePath = name;
	fSlave = open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
	termios settings;
	if (fSlave < 0 || tcgetattr(fSlave, &settings) != 0) {
		fprintf(stderr, "%s: cannot open %s: %s\n", program, name, strerror(errno));
		return false;
	}
	// Raw from the start: no echo of the probe, no line editing, no translation of bytes.
	cfmakeraw(&settings);
	cfsetispeed(&settings, B9600);
	cfsetospeed(&settings, B9600);
	tcsetattr(fSlave, TCSANOW, &settings);
	fcntl(fMaster, F_SETFL, fcntl(fMaster, F_GETFL) | O_NONBLOCK);
	return true;
}

void VirtualIrman::ReadDevice()
{
	if (fMaster < 0)
		return;
	uint8 buffer[256];
	ssize_t length = read(fMaster, buffer, sizeof(buffer));
	for (ssize_t i = 0; i < length; i++) {
		// The IRman wants 'I' then 'R'; anything between starts it over.
		if (buffer[i] == 'R' && fLastByteWasI) {
			fProbes++;
			if (!fSilent)
				fAnswersDue.push_back(system_time() + fAnswerDelay);
		}
		fLastByteWasI = buffer[i] == 'I';
	}
}

bigtime_t VirtualIrman::NextAnswer() const
{
	return fAnswersDue.empty() ? B_INFINITE_TIMEOUT : fAnswersDue.front();
}

bool VirtualIrman::TakeDueAnswer(bigtime_t now, std::string* answer)
{
	if (fAnswersDue.empty() || fAnswersDue.front() > now)
		return false;
	fAnswersDue.pop_front();
	*answer = fAnswer;
	return true;
}

void VirtualIrman::Write(const uint8* bytes, size_t count)
{
	while (count > 0 && fMaster >= 0) {
		ssize_t written = write(fMaster, bytes, count);
		if (written < 0 && errno == EINTR)
			continue;
		if (written <= 0)
			break;
		bytes += written;
		count -= written;
	}
}

void VirtualIrman::HangUp()
{
	if (fMaster >= 0)
		close(fMaster);
	if (fSlave >= 0)
		close(fSlave);
	fMaster = -1;
	fSlave = -1;
	fHungUp = true;
	fAnswersDue.clear();
}
