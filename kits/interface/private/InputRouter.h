// Where the user's input goes in one window: the mouse to the view under the pointer or to the
// view that asked for the pointer's events, the keyboard to the focus, Tab between navigable
// views. Runs on the window's thread with the window locked; it keeps handles, never addresses,
// since every hook it calls may delete views.
#pragma once

#include "ViewHandle.h"

#include <Point.h>

#include <OS.h>

class BMessage;
class BView;
class BWindow;

namespace BPrivate {

class InputRouter {
public:
	explicit InputRouter(BWindow* window) : fWindow(window) {}

	void HandleMouse(BMessage* message);
	void HandleKeyDown(BMessage* message);
	void HandleKeyUp(BMessage* message);
	// Tab without Command, Control or Option moves the focus to the next navigable shown view,
	// Shift+Tab to the previous one; true when the key was such a Tab.
	bool NavigateOnTab(const char* bytes, int32 numBytes, uint32 modifiers);

	// The tooltip of the hovered view, shown by a timer of the window's once the pointer has
	// rested, and hidden (a click, the window deactivated or going).
	void HideToolTip();
	~InputRouter();

	BView* Focus() const { return fFocus.Get(); }
	void SetFocus(BView* view) { fFocus = ViewHandle(view); }
	BView* Hover() const { return fHover.Get(); }
	BPoint MousePosition() const { return fMousePosition; }
	uint32 MouseButtons() const { return fMouseButtons; }

private:
	void _Navigate(bool backwards);
	void _UpdateHover(BPoint where, BView* view);
	void _ToolTipHovered(BView* view);
	void _ShowToolTip();
	void _ArmToolTip(bigtime_t when);

	BWindow* fWindow;
	ViewHandle fFocus;
	// The view that asked for the pointer's events until the buttons are released.
	ViewHandle fGrab;
	ViewHandle fHover;
	// The view a press went to went away before the press arrived: the rest of it is dropped.
	bool fPressLost = false;
	BPoint fMousePosition;
	uint32 fMouseButtons = 0;
	// The view whose tooltip is due or shown, and its window (owned; made when first needed).
	ViewHandle fToolTipView;
	int32 fToolTipTimer = -1;
	class ToolTipWindow* fToolTipWindow = nullptr;
};

} // namespace BPrivate
