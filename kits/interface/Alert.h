// A window that shows a message and up to three buttons and reports which one the user pressed,
// as on the platform. The rightmost button is the default: Enter presses it. A button given
// B_ESCAPE as its shortcut is the cancel button: Escape presses it.
#pragma once

#include <Window.h>

#include <string>

class BButton;
class BInvoker;
class BTextView;

enum alert_type {
	B_EMPTY_ALERT = 0,
	B_INFO_ALERT,
	B_IDEA_ALERT,
	B_WARNING_ALERT,
	B_STOP_ALERT,
};

enum button_spacing {
	B_EVEN_SPACING = 0,
	B_OFFSET_SPACING,
};

class BAlert : public BWindow {
public:
	BAlert(const char* title, const char* text, const char* button0Label,
		const char* button1Label = nullptr, const char* button2Label = nullptr,
		button_width widthStyle = B_WIDTH_AS_USUAL, alert_type type = B_INFO_ALERT);
	BAlert(const char* title, const char* text, const char* button0Label, const char* button1Label,
		const char* button2Label, button_width widthStyle, button_spacing spacing,
		alert_type type = B_INFO_ALERT);
	// Wakes a Go() still waiting, with -1.
	~BAlert() override;

	// Shows the alert and waits for a button; returns its index (-1 when the alert went away
	// unanswered). The alert is deleted before Go() returns. Called on a window's thread, that
	// window keeps drawing meanwhile, as on the platform.
	int32 Go();
	// Shows the alert and returns at once. A pressed button posts a copy of the invoker's
	// message with the int32 "which" (the button's index); then the alert closes. Takes
	// ownership of `invoker`, which may be null.
	status_t Go(BInvoker* invoker);

	void SetShortcut(int32 index, char key);
	char Shortcut(int32 index) const;
	BButton* ButtonAt(int32 index) const;
	BTextView* TextView() const { return fTextView; }
	alert_type Type() const { return fType; }

	void DispatchMessage(BMessage* message, BHandler* handler) override;
	void MessageReceived(BMessage* message) override;

private:
	void _Init(const char* text, const char* const labels[3], button_width widthStyle,
		button_spacing spacing, alert_type type);
	// Sizes the window to the text as styled now, and places it on the screen.
	void _Layout();
	void _Answer(int32 index);

	alert_type fType = B_INFO_ALERT;
	button_width fWidthStyle = B_WIDTH_AS_USUAL;
	button_spacing fSpacing = B_EVEN_SPACING;
	BView* fBackground = nullptr;
	BTextView* fTextView = nullptr;
	BButton* fButtons[3] = {};
	char fShortcuts[3] = {};
	int32 fButtonCount = 0;
	BInvoker* fInvoker = nullptr;
	// Set while a Go() waits: the semaphore it waits on and where the answer goes. Both belong
	// to the waiting thread.
	sem_id fAnswerSem = -1;
	int32* fAnswer = nullptr;
	// Where the answer tells Go() which thread to wait for before it returns.
	thread_id* fAnswerThread = nullptr;
};
