// The application object: builds the running program in its fixed order and takes it down again.
#pragma once

#include <SearchReporter.h>
#include <SerPort.h>

#include <Application.h>
#include <Messenger.h>
#include <Rect.h>

class PopupWindow;

extern PopupWindow* popup_window;

extern const char* const kAppSignature;

// `inner` moved to the middle of `outer`, its size kept; a left or top that would be negative
// is 0.
BRect Center(BRect outer, BRect inner);

class TheApp : public BApplication {
public:
	// With `startMinimized` the main window starts minimized; without, the startup file decides.
	explicit TheApp(bool startMinimized = false);
	// The receiver link goes first (its worker stopped, the port closed), then the application.
	~TheApp() override;
	// Quits the popup, then asks the remaining windows; always agrees.
	bool QuitRequested() override;
	// B_SILENT_RELAUNCH, from a second start: the main window is shown and activated.
	void MessageReceived(BMessage* message) override;

	// Before the link, so that it outlives the link's worker, which calls it.
	SearchReporter searchReporter;
	SerPort serPort;

private:
	BMessenger fMainWindow;
};
