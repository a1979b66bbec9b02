// tovaris-monitor: finds the IRman receiver exactly as the program does and prints every event of
// the link, one line each, so that users can check their hardware.
#include "MonitorDiagnostics.h"
#include "MonitorLooper.h"

#include <EvdevSource.h>
#include <KeySource.h>
#include <ReceiverDeviceList.h>
#include <SerPort.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

const char* const kUsage =
	"Usage: tovaris-monitor\n"
	"       tovaris-monitor --record FILE\n"
	"       tovaris-monitor --list\n"
	"\n"
	"Searches for an infrared receiver as Tovaris does (an IRman on a serial port, a kernel lirc\n"
	"device, an input device that is a remote, a running LIRC daemon) and prints one line per\n"
	"event:\n"
	"  Ir receiver found!                  the receiver answered\n"
	"  Key <01,02,03,04,05,06> KEY_PLAY    a key code came (repeated while a key is held), with\n"
	"                                      the receiver's name of the key where it gives one\n"
	"  No key is pressed                   the key was released (an input device says so; the\n"
	"                                      others after 200 ms without a code)\n"
	"Why no receiver turns up (no serial port, no permission, ...) is told on standard error.\n"
	"\n"
	"The devices searched are the serial ports /dev/ttyS* (fitted UARTs), ttyUSB*, ttyACM*,\n"
	"ttyAMA* and rfcomm*, then /dev/lirc*, then the remotes among /dev/input/event* (the\n"
	"kernel's remote-control devices, and devices with media keys and no letter keys), then\n"
	"the LIRC daemon's socket /run/lirc/lircd; or the entries of TOVARIS_SERIAL_PORTS\n"
	"(separated by colons; lircd:PATH names a daemon's socket, evdev:PATH an input device)\n"
	"when it is set.\n"
	"\n"
	"With --list, it prints the devices it would search, in that order, and exits: one a line,\n"
	"the entry, a tab and its kind (serial port, kernel lirc device, input device, LIRC daemon\n"
	"socket); for an input device, another tab and its name.\n"
	"\n"
	"With --record FILE, it also writes each code to FILE with its time in seconds since the\n"
	"first one (\"0.104213 01 02 03 04 05 06\"), for tovaris-virtual-receiver --replay FILE.\n"
	"Stop it with Ctrl-C.\n";

const char* KindName(SourceKind kind)
{
	switch (kind) {
		case SourceKind::kSerialPort:
			return "serial port";
		case SourceKind::kKernelDevice:
			return "kernel lirc device";
		case SourceKind::kDaemonSocket:
			return "LIRC daemon socket";
		case SourceKind::kInputDevice:
			return "input device";
	}
	return "serial port";
}

// Entry first, so that a script takes the list with `cut -f1`.
int PrintDeviceList()
{
	for (const std::string& entry : ReceiverDeviceList()) {
		SourceKind kind = KindOfEntry(entry);
		InputDeviceInfo info;
		// An input device's name says which of the machine's many it is.
		if (kind == SourceKind::kInputDevice
			&& ProbeInputDevice(InputDevicePath(entry).c_str(), &info) == B_OK)
			printf("%s\t%s\t%s\n", entry.c_str(), KindName(kind), info.name.c_str());
		else
			printf("%s\t%s\n", entry.c_str(), KindName(kind));
	}
	if (fflush(stdout) != 0 || ferror(stdout)) {
		fprintf(stderr, "tovaris-monitor: cannot write the list: %s\n", strerror(errno));
		return 1;
	}
	return 0;
}

} // namespace

int main(int argc, char** argv)
{
	FILE* record = nullptr;
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0) {
			fputs(kUsage, stdout);
			return 0;
		}
		if (strcmp(argv[i], "--list") == 0) {
			if (record != nullptr)
				fclose(record);
			return PrintDeviceList();
		}
		if (strcmp(argv[i], "--record") == 0 && i + 1 < argc) {
			const char* path = argv[++i];
			if (record != nullptr)
				fclose(record);
			record = fopen(path, "we");
			if (record == nullptr) {
				fprintf(stderr, "tovaris-monitor: cannot write %s: %s\n", path, strerror(errno));
				return 1;
			}
			continue;
		}
		fprintf(stderr, "tovaris-monitor: unknown option %s (try --help)\n", argv[i]);
		return 2;
	}

	// The signals that end us are taken by this thread alone, with sigwait, so every thread
	// started below inherits them blocked.
	sigset_t stopSignals;
	sigemptyset(&stopSignals);
	sigaddset(&stopSignals, SIGINT);
	sigaddset(&stopSignals, SIGTERM);
	sigaddset(&stopSignals, SIGHUP);
	pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

	MonitorLooper* looper = new MonitorLooper(STDOUT_FILENO);
	looper->SetRecord(record);
	looper->Run();
	MonitorDiagnostics diagnostics(stderr);
	SerPort* link = new SerPort(&diagnostics);
	link->SetLooper(looper);

	int received = 0;
	sigwait(&stopSignals, &received);

	// The link first: it posts to the looper until its worker has stopped.
	delete link;
	if (looper->Lock())
		looper->Quit();
	if (record != nullptr)
		fclose(record);
	return 0;
}
