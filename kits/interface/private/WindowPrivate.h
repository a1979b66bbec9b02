// Private entry points of windows for the kit's own tests and tools: pixels of the backing store,
// snapshots, the X window id, and the messages the display turns input into.
#pragma once

#include <GraphicsDefs.h>
#include <Message.h>
#include <Point.h>
#include <Window.h>

namespace BPrivate {

class WindowAccess {
public:
	// Draws what is pending, then reads the pixel at `where` (window coordinates) of the backing
	// store. Needs the window locked. Transparent black outside the window.
	static rgb_color ReadPixel(BWindow* window, BPoint where);
	// The same for a pixel of the backing store, which at a scale above 1 has more pixels than
	// the window has points.
	static rgb_color ReadDevicePixel(BWindow* window, int x, int y);
	// Pixels per point of the window.
	static float Scale(BWindow* window);
	// Draws what is pending and writes the backing store as a PNG file. Needs the window locked.
	static status_t WriteSnapshot(BWindow* window, const char* path);
	// The X window showing the window; 0 offscreen.
	static unsigned long NativeWindow(BWindow* window);
	static bool IsOffscreen();
	// Runs a round of Pulse() now, as the pulse rate would. Needs the window locked.
	static void Pulse(BWindow* window);
	// How many times views of the window have been drawn (Draw calls and view colour fills).
	static int64 DrawCount(BWindow* window);
	// How many times the backing store has been copied to the display; also counts copies made
	// for exposed parts, which draw nothing.
	static int64 PresentCount(BWindow* window);

	// Input as the display delivers it; post them to the window (handler: the window).
	static BMessage MouseMessage(uint32 what, BPoint where, uint32 buttons, int32 clicks = 1,
		uint32 modifiers = 0);
	static BMessage KeyMessage(const char* bytes, uint32 modifiers = 0);
	// Hands `message` to the window the way its display does: a mouse press is tied to the view
	// under the pointer now. Needs the window locked.
	static void DisplayEvent(BWindow* window, BMessage* message);
};

} // namespace BPrivate
