// tovaris: the program. Its command line asks for a usage, the version, a minimized start, a
// start at login or desktop notifications; a start while the program runs already shows the
// running one's window.
#include "Autostart.h"
#include "CommandLine.h"
#include "ProgramSettings.h"
#include "StartLock.h"
#include "TheApp.h"

#include <Version.h>

#include <AppDefs.h>
#include <Errors.h>
#include <Messenger.h>
#include <QuitSignals.h>
#include <Roster.h>
#include <Screen.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>

namespace {

// Long enough for a busy program to take the message in.
const bigtime_t kShowTimeout = 5000000;

// Without a display the window would run unseen while it holds the receiver: refused before any
// port is opened. The kit reports a display it cannot open, in the same words, and ends the
// program when it first connects.
bool HasDisplay()
{
	const char* display = getenv("DISPLAY");
	if (display == nullptr || display[0] == '\0') {
		fprintf(stderr, "tovaris: cannot open display \"%s\"\n", display != nullptr ? display : "");
		return false;
	}
	BScreen(B_MAIN_SCREEN_ID).Frame();
	return true;
}

// One program per user holds the receiver: a second start shows the first one's window instead,
// or, asked for a minimized start (the one at login, say), leaves it as it is. True when a
// program runs already.
bool ShowRunningProgram(bool show, int* exitStatus)
{
	if (!be_roster->IsRunning(kAppSignature))
		return false;
	if (!show) {
		*exitStatus = 0;
		return true;
	}
	BMessenger running(kAppSignature);
	BMessage request(B_SILENT_RELAUNCH);
	status_t status = running.IsValid() ? running.SendMessage(&request, nullptr, kShowTimeout)
										: B_BAD_VALUE;
	if (status == B_OK) {
		*exitStatus = 0;
		return true;
	}
	// It ended meanwhile: this start takes over.
	if (!be_roster->IsRunning(kAppSignature))
		return false;
	fprintf(stderr, "tovaris: another Tovaris runs but does not answer: %s\n",
		strerror_status(status));
	*exitStatus = 1;
	return true;
}

} // namespace

int main(int argc, char** argv)
{
	// One heap for every thread: the program's threads allocate little and seldom at once, and
	// an arena each kept a few hundred kilobytes resident that none of them used again.
	mallopt(M_ARENA_MAX, 1);
	CommandLine line;
	if (!ParseCommandLine(argc, argv, &line)) {
		fprintf(stderr, "tovaris: %s\n\n", line.error.c_str());
		PrintUsage(stderr);
		return 2;
	}
	if (line.help) {
		PrintUsage(stdout);
		return 0;
	}
	if (line.version) {
		printf("tovaris %s\n", TOVARIS_VERSION);
		return 0;
	}
	if (line.autostart != Switch::kNone || line.notifications != Switch::kNone) {
		int status = 0;
		if (line.autostart != Switch::kNone)
			status = SetAutostart(line.autostart == Switch::kOn);
		if (line.notifications != Switch::kNone)
			status = std::max(status, SetNotifications(line.notifications == Switch::kOn));
		return status;
	}

	// Before any thread starts, so that none of them takes the signals.
	QuitSignals quitSignals;
	if (!HasDisplay())
		return 1;
	StartLock lock(kAppSignature);
	if (int status = 0; ShowRunningProgram(!line.minimized, &status))
		return status;

	TheApp* app = new TheApp(line.minimized);
	// A logout or a stop ends the program as Quit does: the startup file is written.
	quitSignals.Watch(app);
	lock.Release();
	app->Run();
	delete app;
	return 0;
}
