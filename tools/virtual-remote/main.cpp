// tovaris-virtual-remote: a remote control in a window, on a virtual IRman receiver, so that the
// program can be taught and used without the hardware.
#include "RemoteWindow.h"

#include <Application.h>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

const char* const kUsage =
	"Usage: tovaris-virtual-remote\n"
	"\n"
	"A window with the keys of a remote control on a virtual IRman infrared receiver. The first\n"
	"line of output is the device to open (for example:\n"
	"TOVARIS_SERIAL_PORTS=/dev/pts/3 tovaris). Clicking a key sends its code once; holding\n"
	"the mouse button on it repeats the code about every 100 ms, as a held key on a real\n"
	"remote does. Closing the window ends it.\n";

class RemoteApplication : public BApplication {
public:
	explicit RemoteApplication(std::unique_ptr<VirtualIrman> device)
		: BApplication("application/x-vnd.Tovaris-VirtualRemote"),
		  fDevice(std::move(device))
	{
	}

	void ReadyToRun() override { (new RemoteWindow(BPoint(80, 80), std::move(fDevice)))->Show(); }

private:
	std::unique_ptr<VirtualIrman> fDevice;
};

} // namespace

int main(int argc, char** argv)
{
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
			fputs(kUsage, stdout);
			return 0;
		}
		fprintf(stderr, "tovaris-virtual-remote: unknown option %s (try --help)\n", argv[i]);
		return 2;
	}
	// A reader of the device path that went away must not end us.
	signal(SIGPIPE, SIG_IGN);

	auto device = std::make_unique<VirtualIrman>();
	if (!device->Create("tovaris-virtual-remote"))
		return 1;
	printf("%s\n", device->DevicePath());
	fflush(stdout);

	RemoteApplication application(std::move(device));
	application.Run();
	return 0;
}
