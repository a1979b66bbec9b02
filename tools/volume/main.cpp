// tovaris-volume [SIGNATURE]: the sound server's volume and mute for scripting messages. It
// registers SIGNATURE (application/x-vnd.Tovaris-Volume unless given), talks to the desktop's
// PulseAudio or PipeWire pulse server, and quits on B_QUIT_REQUESTED, SIGINT and SIGTERM.
#include "VolumeBridge.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

void PrintUsage(FILE* stream)
{
	fprintf(stream,
		"Usage: tovaris-volume [SIGNATURE]\n"
		"Changes the sound server's volume for scripting messages sent to SIGNATURE\n"
		"(default %s):\n"
		"  'BSET' {\"Volume\"} Int32 \"data\" N    step the volume by N percent (0..100 %%,\n"
		"                                       up to 150 %% with Bool \"boost\" true)\n"
		"  'BSET' {\"Muted\"} Bool \"data\"        mute or unmute\n"
		"  'MUTE'                               toggle mute\n"
		"  'BGET' {\"Volume\"} or {\"Muted\"}      answer with \"result\"\n"
		"  specifier {\"Sink\", NAME}             another output; {\"Source\"} the default input\n",
		kVolumeSignature);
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
	// A server that closes the connection must not end the bridge.
	signal(SIGPIPE, SIG_IGN);
	int signals = WatchQuitSignals();
	const char* signature = argc == 2 ? argv[1] : kVolumeSignature;
	auto* bridge = new VolumeBridge(signature);
	if (bridge->InitCheck() != B_OK || bridge->RegistrationStatus() != B_OK) {
		status_t status = bridge->InitCheck() != B_OK ? bridge->InitCheck()
													  : bridge->RegistrationStatus();
		fprintf(stderr, "tovaris-volume: cannot register %s: %s\n", signature,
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
