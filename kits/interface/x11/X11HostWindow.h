// A window of the X11 host: its own connection, polled by the window's thread beside its
// message queue, with the server's events turned into the platform's messages.
#pragma once

#include "../private/HostWindow.h"

#include "X11HostState.h"

#include <InterfaceDefs.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <atomic>
#include <string>

namespace BPrivate {

class X11HostWindow : public HostWindow {
public:
	X11HostWindow(HostListener* listener, Display* display);
	~X11HostWindow() override;
	bool Init(const HostWindowSetup& setup);
	int EventDescriptor() const override;
	bool ProcessEvents(int32 limit) override;
	void Flush() override;
	void Sync() override;
	void SetTitle(const char* title) override;
	void SetFrame(BRect frame) override;
	void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight) override;
	void SetFlags(int32 look, int32 feel, uint32 flags) override;
	void SetVisible(bool visible, bool minimized) override;
	void SetMinimized(bool minimized) override;
	void Activate() override;
	void Present(const cairo_region_t* region, cairo_surface_t* store) override;
	bool KeepsPixels() const override;
	void ResizePixels(int width, int height) override;
	void StorePixels(const cairo_region_t* region, cairo_surface_t* image, int x, int y) override;
	void ReadPixels(const cairo_region_t* region, cairo_surface_t* image, int x, int y) override;
	bool IsLost() const override;
	unsigned long NativeWindow() const override;

private:
	// No state awaited from the window manager.
	static constexpr long kNoState = -1;

	static void _ConnectionLost(Display*, void* data);

	// The pixel of a true-colour visual for that colour; false for other visuals.
	static bool _PixelOf(const Visual* visual, rgb_color color, unsigned long* pixel);
	int _BitsPerPixel(int depth);
	// The pixmap of the window's pixels, made at its first use, black; false without one.
	bool _MakePixmap();
	// Puts the rectangles of `region` from `image`, whose top left pixel is pixel (x, y) of
	// `target`.
	void _PutImage(Drawable target, const cairo_region_t* region, cairo_surface_t* image, int x,
		int y);
	std::string _ClassName() const;

	// What the window manager is told of the window and asked of it, with SetFlags, are in
	// X11ManagerHints.cpp.
	bool _IsOrdinary() const;

	// The application's main window: of its ordinary windows (neither modal nor floating), the
	// one shown first among those shown now, else the first made. Null when there is none but
	// this one.
	X11HostWindow* _MainWindow() const;
	void _WriteTransientFor();

	// Before the window is mapped the property says it; while it is shown the window manager
	// keeps the property, and is asked.
	void _WriteModalState(bool shown);

	// The state the window manager gives the window in WM_STATE; WithdrawnState without one.
	long _ManagerState();

	// Handles events until the window manager has given the window the state asked of it last
	// (withdrawn or iconic), for a short while at most: one that does not say so is not waited
	// for again.
	void _AwaitManager();

	// The window a property of `window` names; 0 when it names none.
	Window _WindowProperty(Window window, Atom property);

	// A manager that ended leaves the root's property behind; the check window of a running one
	// names itself.
	bool _FindWindowManager();
	void _WriteSizeHints();

	void _Post(BMessage* message);

	// Points to the display's pixels and back: a position, and a length of whole points, which
	// takes at least one pixel.
	int _Pixel(float points) const;
	int _Pixels(float length) const;
	float _Points(int pixels) const;
	void _Handle(XEvent& event);

	// Whether a map or unmap event was made before the server saw our latest request to show,
	// hide, minimize or restore the window: that request decides the window's state, so the
	// event tells nothing of the user's wishes. A hide and a show back to back, say, leave the
	// withdraw's unmap to arrive after the show.
	bool _BeforeOwnChange(unsigned long serial) const;
	void _PostMinimize(bool minimize);
	void _Configured(const XConfigureEvent& event);
	void _ClientMessage(const XClientMessageEvent& event);
	void _Key(XKeyEvent& event);
	void _Button(const XButtonEvent& event);
	void _Motion(int x, int y, unsigned int state, bool left);

	HostListener* fListener;
	Display* fDisplay;
	std::atomic<bool> fLost{false};
	Atom fAtoms[kAtomCount] = {};
	int fScreen = 0;
	Window fRoot = 0;
	Window fWindow = 0;
	cairo_surface_t* fSurface = nullptr;
	// With the usual visual the window's pixels are kept on the server, in this pixmap (of that
	// size, or to be made so).
	bool fDirect = false;
	Pixmap fPixmap = 0;
	int fPixmapWidth = 0;
	int fPixmapHeight = 0;
	bool fBackgroundSet = false;
	GC fGC = nullptr;
	bool fHasWindowManager = false;
	BRect fFrame;
	float fScale = 1;
	float fMinWidth = 0;
	float fMaxWidth = 32766;
	float fMinHeight = 0;
	float fMaxHeight = 32766;
	int32 fLook = B_TITLED_WINDOW_LOOK;
	int32 fFeel = B_NORMAL_WINDOW_FEEL;
	uint32 fFlags = 0;
	// Which show of the process made it shown; 0 while hidden.
	uint64 fShownAs = 0;
	bool fWantVisible = false;
	bool fWantMinimized = false;
	bool fMapped = false;
	bool fFocusWhenMapped = false;
	Time fLastEventTime = CurrentTime;
	unsigned long fConfigureSerial = 0;
	// The request of the latest show, hide, minimize or restore.
	unsigned long fStateSerial = 0;
	// The state the window manager is to give the window for the latest hide or minimize, until
	// it has (kNoState when none is awaited).
	long fAwaitedState = kNoState;
	uint32 fLastClickButton = 0;
	Time fLastClickTime = 0;
	int fLastClickX = 0;
	int fLastClickY = 0;
	int32 fClicks = 0;
};

} // namespace BPrivate
