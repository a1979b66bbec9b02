// The display behind the windows. Each BWindow owns one HostWindow: a real X11 window with its
// own connection when there is a display, or nothing but bookkeeping offscreen. Views never see
// this; only the window's code calls it, on the window's thread or with the window locked.
#pragma once

#include <GraphicsDefs.h>
#include <InterfaceDefs.h>
#include <Rect.h>

#include <cairo.h>

#include <memory>
#include <string>

class BMessage;

namespace BPrivate {

struct HostWindowSetup {
	BRect frame;
	std::string title;
	int32 look = 0;
	int32 feel = 0;
	uint32 flags = 0;
	// What the display shows of the window until its first frame is drawn.
	rgb_color background = ui_color(B_PANEL_BACKGROUND_COLOR);
	// Pixels per point: frames, limits and input are in points, the display in pixels.
	float scale = 1;
};

// What the host reports to its window (implemented by the window's private state).
class HostListener {
public:
	virtual ~HostListener() = default;
	// An input or window event, in window coordinates, to be handled as a message
	// (B_MOUSE_DOWN, B_KEY_DOWN, B_WINDOW_RESIZED, B_QUIT_REQUESTED, ...). The host keeps
	// ownership. Mouse presses come on the window's thread with the window locked (the view
	// under the pointer is looked up then); activation may come from any thread.
	virtual void HostEvent(BMessage* message) = 0;
	// This part of the window (window coordinates, whole points) must be shown again.
	virtual void HostExposed(BRect rect) = 0;
	// The display went away. May be called on any thread that talked to the display.
	virtual void HostLost() = 0;
};

class HostWindow {
public:
	virtual ~HostWindow() = default;

	// A descriptor to poll for the display's events; -1 when there is none (offscreen, lost).
	virtual int EventDescriptor() const = 0;
	// Handles at most `limit` events that the display has sent; true when more are waiting.
	virtual bool ProcessEvents(int32 limit) = 0;
	// Sends what was asked of the display so far.
	virtual void Flush() = 0;
	// Waits until the display has carried it out and handles the events it sent before.
	virtual void Sync() = 0;

	virtual void SetTitle(const char* title) = 0;
	// The frame of the content area in screen coordinates.
	virtual void SetFrame(BRect frame) = 0;
	// Limits on the frame's width and height (the pixel count less one).
	virtual void SetSizeLimits(float minWidth, float maxWidth, float minHeight,
		float maxHeight) = 0;
	virtual void SetFlags(int32 look, int32 feel, uint32 flags) = 0;
	virtual void SetVisible(bool visible, bool minimized) = 0;
	virtual void SetMinimized(bool minimized) = 0;
	virtual void Activate() = 0;
	// Copies the region to the screen, from `store` or, when that is null, from the host's own
	// store of the window's pixels; the region is in the store's pixels.
	virtual void Present(const cairo_region_t* region, cairo_surface_t* store) = 0;

	// Whether the host keeps the window's pixels itself (on the display's server): the window
	// then keeps no image of its own, and hands over what it draws with StorePixels.
	virtual bool KeepsPixels() const { return false; }
	// The size of the host's store in pixels; what fits of the old one is kept, the rest black.
	virtual void ResizePixels(int /*width*/, int /*height*/) {}
	// Puts the rectangles of `region` into the host's store from `image`, whose top left pixel
	// is pixel (x, y) of the store; or reads them from the store into `image`.
	virtual void StorePixels(const cairo_region_t* /*region*/, cairo_surface_t* /*image*/,
		int /*x*/, int /*y*/)
	{
	}
	virtual void ReadPixels(const cairo_region_t* /*region*/, cairo_surface_t* /*image*/, int /*x*/,
		int /*y*/)
	{
	}

	virtual bool IsLost() const = 0;
	// The X window id, or 0 offscreen.
	virtual unsigned long NativeWindow() const = 0;
};

// Whether this process runs without a display: decided once, from DISPLAY, at first use.
bool IsOffscreen();
// The main screen in screen coordinates: the root window's size, or 1024 x 768 offscreen.
BRect MainScreenFrame();
std::unique_ptr<HostWindow> CreateHostWindow(HostListener* listener, const HostWindowSetup& setup);

// Offscreen stand-in.
std::unique_ptr<HostWindow> CreateOffscreenHostWindow(HostListener* listener,
	const HostWindowSetup& setup);

// Fields of host event messages: points travel as raw data of type B_POINT_TYPE.
status_t AddPointField(BMessage* message, const char* name, BPoint point);
status_t FindPointField(const BMessage* message, const char* name, BPoint* point);

} // namespace BPrivate
