/*
 * Turns blocked signals into readable input: the constructor makes the descriptor, and Watch hooks
 * it into the application's loop.
 */
#include "QuitSignals.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

QuitSignals::QuitSignals()
{
	sigset_t signals;
	sigemptyset(&signals);
	sigaddset(&signals, SIGINT);
	sigaddset(&signals, SIGTERM);
	sigaddset(&signals, SIGHUP);
	sigprocmask(SIG_BLOCK, &signals, nullptr);
	fDescriptor = signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
	if (fDescriptor < 0)
		fError = errno;
}

QuitSignals::~QuitSignals()
{
	if (fDescriptor >= 0)
		close(fDescriptor);
}

void QuitSignals::Watch(BApplication* application)
{
	if (fDescriptor < 0)
		return;
	int descriptor = fDescriptor;
	application->AddSource(descriptor, POLLIN, [application, descriptor](short) {
		signalfd_siginfo info;
		// Drains all pending signals, one post each; the loop ends because the descriptor is
		// non-blocking and an empty read fails.
		while (read(descriptor, &info, sizeof(info)) == sizeof(info))
			application->PostMessage(B_QUIT_REQUESTED);
	});
}
