// The application object: builds the running program in its fixed order and takes it down again.
#pragma once

#include <SerPort.h>

#include <Application.h>
#include <Rect.h>

class PopupWindow;

extern PopupWindow* popup_window;

extern const char* const kAppSignature;

// `inner` moved to the middle of `outer`, its size kept; a left or top that would be negative
// is 0.
BRect Center(BRect outer, BRect inner);

class TheApp : public BApplication {
public:
	TheApp();
	// The receiver link goes first (its worker stopped, the port closed), then the application.
	~TheApp() override;
	// Quits the popup, then asks the remaining windows; always agrees.
	bool QuitRequested() override;

	SerPort serPort;
};
