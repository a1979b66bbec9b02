// SIGINT, SIGTERM and SIGHUP as B_QUIT_REQUESTED, for a program whose application should end as
// on Quit (its socket removed, its state written) when it is stopped or its session ends: the
// signals are blocked, then read from a signal descriptor on the application's own loop. Not of
// the platform, whose programs hear of a logout by message; here a logout sends signals.
#pragma once

#include <Application.h>

class QuitSignals {
public:
	// Blocks the signals: make it before any thread starts, so that no thread takes them.
	QuitSignals();
	// Make the application go first: its loop source reads the descriptor closed here.
	~QuitSignals();
	QuitSignals(const QuitSignals&) = delete;
	QuitSignals& operator=(const QuitSignals&) = delete;

	// 0, or the errno of the signal descriptor that could not be made.
	int Error() const { return fError; }

	// Each signal then posts B_QUIT_REQUESTED to `application`.
	void Watch(BApplication* application);

private:
	int fDescriptor = -1;
	int fError = 0;
};
