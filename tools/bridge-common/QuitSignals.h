// SIGINT and SIGTERM as B_QUIT_REQUESTED, for a program whose application should end cleanly
// (its socket removed) when it is stopped: the signals are blocked, then read from a signal
// descriptor on the application's own loop.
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
