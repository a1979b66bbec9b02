// tovaris-keys [SIGNATURE]: key presses for the focused program, for 'KEYS' messages. It
// registers SIGNATURE (application/x-vnd.Tovaris-Keys unless given), sends through XTEST when
// DISPLAY is set and through /dev/uinput (or $TOVARIS_UINPUT_DEVICE) otherwise, and quits on
// B_QUIT_REQUESTED, SIGINT and SIGTERM.
#include "KeysBridge.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

void PrintUsage(FILE* stream)
{
	fprintf(stream,
		"Usage: tovaris-keys [SIGNATURE]\n"
		"Presses keys for the focused program for scripting messages sent to SIGNATURE\n"
		"(default %s):\n"
		"  'KEYS' String \"keys\" TEXT   chords separated by blanks, the keys of a chord by +,\n"
		"                              each an xkb keysym name: ctrl+alt+Right XF86AudioMute\n"
		"Keys go through the X server's XTEST extension when DISPLAY is set, otherwise\n"
		"through the kernel's uinput device (/dev/uinput, or $TOVARIS_UINPUT_DEVICE).\n",
		kKeysSignature);
}

// Blocked before any thread starts, so that only the descriptor sees them; it asks the
// application to quit.
int WatchQuitSignals()
{
	sigset_t quitSignals;
	sigemptyset(&quitSignals);
	sigaddset(&quitSignals, SIGINT);
	sigaddset(&quitSignals, SIGTERM);
	sigprocmask(SIG_BLOCK, &quitSignals, nullptr);
	return signalfd(-1, &quitSignals, SFD_NONBLOCK | SFD_CLOEXEC);
}

void AddQuitSource(BApplication* application, int signals)
{
	if (signals < 0)
		return;
	application->AddSource(signals, POLLIN, [application, signals](short) {
		signalfd_siginfo info;
		while (read(signals, &info, sizeof(info)) == sizeof(info))
			application->PostMessage(B_QUIT_REQUESTED);
	});
}

} // namespace

int main(int argc, char** argv)
{
	if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
		PrintUsage(stdout);
		return 0;
	}
	if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
		PrintUsage(stderr);
		return 2;
	}
	int signals = WatchQuitSignals();
	const char* uinput = getenv("TOVARIS_UINPUT_DEVICE");
	KeyOutputChoice choice = ChooseKeyOutput(getenv("DISPLAY"),
		uinput != nullptr && uinput[0] ? uinput : "/dev/uinput");
	const char* signature = argc == 2 ? argv[1] : kKeysSignature;
	auto* bridge = new KeysBridge(signature, std::move(choice));
	if (bridge->InitCheck() != B_OK || bridge->RegistrationStatus() != B_OK) {
		status_t status = bridge->InitCheck() != B_OK ? bridge->InitCheck()
													  : bridge->RegistrationStatus();
		fprintf(stderr, "tovaris-keys: cannot register %s: %s\n", signature,
			strerror_status(status));
		delete bridge;
		return 1;
	}
	AddQuitSource(bridge, signals);
	bridge->Run();
	delete bridge;
	if (signals >= 0)
		close(signals);
	return 0;
}
