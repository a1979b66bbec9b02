// Bytes from the serial line, through the receiver link's read step: whatever comes, only whole
// 6-byte codes are posted, and nothing is read out of bounds.
#include <FingerPrint.h>
#include <MessageCodes.h>
#include <SerPort.h>

#include <Looper.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

class CheckingLooper : public BLooper {
public:
	CheckingLooper() : BLooper("fuzz looper") {}
	void MessageReceived(BMessage* message) override
	{
		if (message->what != kMsgKeyPressed)
			return;
		if (FindFingerPrint(message) == nullptr)
			abort();
	}
};

struct Harness {
	Harness()
	{
		setenv(TOVARIS_SERIAL_PORTS_VARIABLE, "", 1);
		looper = new CheckingLooper;
		looper->Run();
		link = new SerPort;
		link->StopRunning();
		master = posix_openpt(O_RDWR | O_NOCTTY);
		if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
			abort();
		const char* device = ptsname(master);
		// Our own look at the device's input queue, opened before the port takes it for itself.
		observer = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK);
		if (observer < 0 || link->port.Open(device) <= 0)
			abort();
		link->port.SetBlocking(false);
		link->SetLooper(looper);
	}

	int Waiting()
	{
		int waiting = 0;
		ioctl(observer, FIONREAD, &waiting);
		return waiting;
	}

	CheckingLooper* looper;
	SerPort* link;
	int master;
	int observer;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static Harness harness;
	// Well within what the terminal's input queue holds.
	size = std::min<size_t>(size, 2048);
	if (size == 0)
		return 0;
	if (write(harness.master, data, size) != (ssize_t)size)
		abort();
	// The kernel hands written bytes over a moment later.
	for (int spins = 0; harness.Waiting() < (int)size && spins < 100000; spins++)
		usleep(10);
	// Every step reads at least the short read that ends it; with every byte already there, its
	// wait for the rest of a code runs out and the bytes are dropped.
	for (int steps = 0; harness.Waiting() > 0; steps++) {
		if (steps > (int)size)
			abort();
		harness.link->Read();
	}
	SerPort::keyActive = false;
	return 0;
}
