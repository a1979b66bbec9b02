#include "X11Host.h"

#include "../private/Pixels.h"

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <OS.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace BPrivate {

namespace {

// ---- process-wide state ----

// Every Xlib call of the process is made under this lock: each connection belongs to one window,
// whose lock its callers hold anyway, and the lock also covers the little global state Xlib has
// (whose own thread support this version of Xlib turns on by itself).
std::recursive_mutex sXlibLock;
using XlibLock = std::lock_guard<std::recursive_mutex>;
Display* sQueryDisplay = nullptr;
std::atomic<bool> sQueryLost{false};
BRect sLastScreenFrame(0, 0, 1023, 767);
std::atomic<bool> sLossReported{false};

const char* ProgramName()
{
	return program_invocation_short_name != nullptr ? program_invocation_short_name : "program";
}

void ReportLossOnce()
{
	if (!sLossReported.exchange(true))
		fprintf(stderr, "%s: the connection to the X server was lost\n", ProgramName());
}

// Protocol errors (a window the server has already destroyed, say) are not fatal to a program
// that only asks for hints and copies pixels; Xlib's default would end the program.
int IgnoreProtocolError(Display*, XErrorEvent*)
{
	return 0;
}

// Returning lets the per-connection exit handler below decide; Xlib's default prints and exits.
int QuietIOError(Display*)
{
	return 0;
}

void QueryDisplayLost(Display*, void*)
{
	sQueryLost = true;
	ReportLossOnce();
}

int PixelCount(float size)
{
	return std::max(1, Round(size) + 1);
}

// ---- the window's connection ----

enum AtomIndex {
	kWMProtocols,
	kWMDeleteWindow,
	kWMState,
	kNetWMPing,
	kNetWMName,
	kNetWMIconName,
	kUTF8String,
	kNetWMPid,
	kNetWMWindowType,
	kNetWMWindowTypeNormal,
	kNetWMWindowTypeDialog,
	kNetWMWindowTypeUtility,
	kNetWMWindowTypeTooltip,
	kNetActiveWindow,
	kNetSupportingWMCheck,
	kMotifWMHints,
	kAtomCount
};

const char* kAtomNames[kAtomCount] = {
	"WM_PROTOCOLS",
	"WM_DELETE_WINDOW",
	"WM_STATE",
	"_NET_WM_PING",
	"_NET_WM_NAME",
	"_NET_WM_ICON_NAME",
	"UTF8_STRING",
	"_NET_WM_PID",
	"_NET_WM_WINDOW_TYPE",
	"_NET_WM_WINDOW_TYPE_NORMAL",
	"_NET_WM_WINDOW_TYPE_DIALOG",
	"_NET_WM_WINDOW_TYPE_UTILITY",
	"_NET_WM_WINDOW_TYPE_TOOLTIP",
	"_NET_ACTIVE_WINDOW",
	"_NET_SUPPORTING_WM_CHECK",
	"_MOTIF_WM_HINTS",
};

// The Motif hints most window managers read for decorations and allowed actions.
struct MotifHints {
	unsigned long flags;
	unsigned long functions;
	unsigned long decorations;
	long inputMode;
	unsigned long status;
};
enum {
	kMotifHintsFunctions = 1 << 0,
	kMotifHintsDecorations = 1 << 1,
	kMotifFuncResize = 1 << 1,
	kMotifFuncMove = 1 << 2,
	kMotifFuncMinimize = 1 << 3,
	kMotifFuncMaximize = 1 << 4,
	kMotifFuncClose = 1 << 5,
	kMotifDecorAll = 1 << 0,
};

uint32 ModifiersOf(unsigned int state)
{
	uint32 modifiers = 0;
	if (state & ShiftMask)
		modifiers |= B_SHIFT_KEY;
	if (state & ControlMask)
		modifiers |= B_CONTROL_KEY;
	if (state & Mod1Mask)
		modifiers |= B_COMMAND_KEY;
	if (state & Mod4Mask)
		modifiers |= B_OPTION_KEY;
	if (state & LockMask)
		modifiers |= B_CAPS_LOCK;
	if (state & Mod2Mask)
		modifiers |= B_NUM_LOCK;
	return modifiers;
}

uint32 ButtonsOf(unsigned int state)
{
	uint32 buttons = 0;
	if (state & Button1Mask)
		buttons |= B_PRIMARY_MOUSE_BUTTON;
	if (state & Button3Mask)
		buttons |= B_SECONDARY_MOUSE_BUTTON;
	if (state & Button2Mask)
		buttons |= B_TERTIARY_MOUSE_BUTTON;
	return buttons;
}

uint32 ButtonBit(unsigned int button)
{
	switch (button) {
		case Button1:
			return B_PRIMARY_MOUSE_BUTTON;
		case Button3:
			return B_SECONDARY_MOUSE_BUTTON;
		case Button2:
			return B_TERTIARY_MOUSE_BUTTON;
	}
	return 0;
}

void AppendUTF8(std::string* out, uint32 code)
{
	if (code < 0x80) {
		out->push_back((char)code);
	} else if (code < 0x800) {
		out->push_back((char)(0xc0 | (code >> 6)));
		out->push_back((char)(0x80 | (code & 0x3f)));
	} else if (code < 0x10000) {
		out->push_back((char)(0xe0 | (code >> 12)));
		out->push_back((char)(0x80 | ((code >> 6) & 0x3f)));
		out->push_back((char)(0x80 | (code & 0x3f)));
	} else if (code < 0x110000) {
		out->push_back((char)(0xf0 | (code >> 18)));
		out->push_back((char)(0x80 | ((code >> 12) & 0x3f)));
		out->push_back((char)(0x80 | ((code >> 6) & 0x3f)));
		out->push_back((char)(0x80 | (code & 0x3f)));
	}
}

// The platform's bytes for a key: its control codes for the editing and moving keys, else the
// character as UTF-8. Empty for keys that give neither (modifier keys, most function keys).
std::string BytesForKey(KeySym keysym, const char* latin1, int latin1Length)
{
	switch (keysym) {
		case XK_Return:
		case XK_KP_Enter:
			return std::string(1, (char)B_ENTER);
		case XK_Tab:
		case XK_ISO_Left_Tab:
			return std::string(1, (char)B_TAB);
		case XK_BackSpace:
			return std::string(1, (char)B_BACKSPACE);
		case XK_Escape:
			return std::string(1, (char)B_ESCAPE);
		case XK_Left:
		case XK_KP_Left:
			return std::string(1, (char)B_LEFT_ARROW);
		case XK_Right:
		case XK_KP_Right:
			return std::string(1, (char)B_RIGHT_ARROW);
		case XK_Up:
		case XK_KP_Up:
			return std::string(1, (char)B_UP_ARROW);
		case XK_Down:
		case XK_KP_Down:
			return std::string(1, (char)B_DOWN_ARROW);
		case XK_Home:
		case XK_KP_Home:
			return std::string(1, (char)B_HOME);
		case XK_End:
		case XK_KP_End:
			return std::string(1, (char)B_END);
		case XK_Prior:
		case XK_KP_Prior:
			return std::string(1, (char)B_PAGE_UP);
		case XK_Next:
		case XK_KP_Next:
			return std::string(1, (char)B_PAGE_DOWN);
		case XK_Insert:
		case XK_KP_Insert:
			return std::string(1, (char)B_INSERT);
		case XK_Delete:
		case XK_KP_Delete:
			return std::string(1, (char)B_DELETE);
	}
	if (keysym >= XK_F1 && keysym <= XK_F35)
		return std::string(1, (char)B_FUNCTION_KEY);
	if (IsModifierKey(keysym))
		return std::string();
	std::string bytes;
	// Control held makes XLookupString give a control code, which the keysym does not say.
	bool control = latin1Length == 1 && (unsigned char)latin1[0] < 0x20;
	// XLookupString knows only Latin-1; the keysym's own character covers every layout
	// (Cyrillic, Greek, ... keysyms included).
	uint32 code = control ? 0 : xkb_keysym_to_utf32((xkb_keysym_t)keysym);
	if (code != 0) {
		AppendUTF8(&bytes, code);
		return bytes;
	}
	for (int i = 0; i < latin1Length; i++)
		AppendUTF8(&bytes, (unsigned char)latin1[i]);
	return bytes;
}

struct LostConnection {
	Display* display;
	GC gc;
	cairo_surface_t* surface;
};

// Connections lost to a server that went away, kept (and reachable) until the program ends.
std::vector<LostConnection>& LostConnections()
{
	static auto* sLost = new std::vector<LostConnection>;
	return *sLost;
}

class X11HostWindow : public HostWindow {
public:
	X11HostWindow(HostListener* listener, Display* display) : fListener(listener), fDisplay(display)
	{
	}

	~X11HostWindow() override
	{
		XlibLock lock(sXlibLock);
		if (fLost) {
			// Xlib leaves its locks waited on after a lost connection: any further call on it,
			// even to free a GC, can block for ever. So nothing of it is called again; the
			// socket is closed and the rest stays until the program ends.
			close(ConnectionNumber(fDisplay));
			LostConnections().push_back(LostConnection{fDisplay, fGC, fSurface});
			return;
		}
		if (fSurface != nullptr) {
			// Cairo keeps images and shared memory per connection; they go with the device.
			cairo_device_t* device = cairo_device_reference(cairo_surface_get_device(fSurface));
			cairo_surface_destroy(fSurface);
			if (device != nullptr) {
				cairo_device_finish(device);
				cairo_device_destroy(device);
			}
		}
		if (fGC != nullptr)
			XFreeGC(fDisplay, fGC);
		if (fWindow != 0)
			XDestroyWindow(fDisplay, fWindow);
		XCloseDisplay(fDisplay);
	}

	bool Init(const HostWindowSetup& setup)
	{
		XlibLock lock(sXlibLock);
		XSetIOErrorExitHandler(fDisplay, &X11HostWindow::_ConnectionLost, this);
		if (!XInternAtoms(fDisplay, (char**)kAtomNames, kAtomCount, False, fAtoms))
			return false;
		fScreen = DefaultScreen(fDisplay);
		fRoot = RootWindow(fDisplay, fScreen);
		fHasWindowManager = _FindWindowManager();
		fFrame = setup.frame;

		Visual* visual = DefaultVisual(fDisplay, fScreen);
		XSetWindowAttributes attributes = {};
		// The window is mapped at once, before its first frame is drawn; until then the server
		// fills it with the view colour. Afterwards it has no background, so that exposures
		// show the last frame until the next is copied, not a flash of that colour.
		unsigned long valueMask = CWBitGravity | CWEventMask;
		fBackgroundSet = _PixelOf(visual, setup.background, &attributes.background_pixel);
		valueMask |= fBackgroundSet ? CWBackPixel : CWBackPixmap;
		attributes.background_pixmap = None;
		attributes.bit_gravity = NorthWestGravity;
		attributes.event_mask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask
			| ButtonReleaseMask | PointerMotionMask | EnterWindowMask | LeaveWindowMask
			| StructureNotifyMask | FocusChangeMask;
		fWindow = XCreateWindow(fDisplay, fRoot, Round(fFrame.left), Round(fFrame.top),
			PixelCount(fFrame.Width()), PixelCount(fFrame.Height()), 0,
			DefaultDepth(fDisplay, fScreen), InputOutput, visual, valueMask, &attributes);
		if (fWindow == 0 || fLost)
			return false;

		Atom protocols[] = {fAtoms[kWMDeleteWindow], fAtoms[kNetWMPing]};
		XSetWMProtocols(fDisplay, fWindow, protocols, 2);

		std::string name = ProgramName();
		std::string className = name;
		if (!className.empty())
			className[0] = (char)toupper((unsigned char)className[0]);
		XClassHint classHint = {name.data(), className.data()};
		XSetClassHint(fDisplay, fWindow, &classHint);

		char host[256] = {};
		if (gethostname(host, sizeof(host) - 1) == 0) {
			char* list[] = {host};
			XTextProperty machine;
			if (XStringListToTextProperty(list, 1, &machine)) {
				XSetWMClientMachine(fDisplay, fWindow, &machine);
				XFree(machine.value);
			}
		}
		long pid = getpid();
		XChangeProperty(fDisplay, fWindow, fAtoms[kNetWMPid], XA_CARDINAL, 32, PropModeReplace,
			(unsigned char*)&pid, 1);

		XWMHints* hints = XAllocWMHints();
		if (hints != nullptr) {
			hints->flags = InputHint | StateHint;
			hints->input = True;
			hints->initial_state = NormalState;
			XSetWMHints(fDisplay, fWindow, hints);
			XFree(hints);
		}
		XkbSetDetectableAutoRepeat(fDisplay, True, nullptr);

		// The usual 24-bit true-colour visual takes the backing store's pixels as they are;
		// any other goes through cairo, which converts them.
		fDirect = visual->c_class == TrueColor && visual->red_mask == 0xff0000
			&& visual->green_mask == 0xff00 && visual->blue_mask == 0xff
			&& _BitsPerPixel(DefaultDepth(fDisplay, fScreen)) == 32;
		if (fDirect) {
			fGC = XCreateGC(fDisplay, fWindow, 0, nullptr);
		} else {
			fSurface = cairo_xlib_surface_create(fDisplay, fWindow, visual,
				PixelCount(fFrame.Width()), PixelCount(fFrame.Height()));
		}
		SetTitle(setup.title.c_str());
		SetFlags(setup.look, setup.feel, setup.flags);
		_WriteSizeHints();
		XFlush(fDisplay);
		return !fLost;
	}

	int EventDescriptor() const override { return fLost ? -1 : ConnectionNumber(fDisplay); }

	bool ProcessEvents(int32 limit) override
	{
		XlibLock lock(sXlibLock);
		for (int32 handled = 0; handled < limit; handled++) {
			if (fLost || XPending(fDisplay) <= 0)
				return false;
			XEvent event;
			XNextEvent(fDisplay, &event);
			if (event.type == MotionNotify) {
				// Only the latest position of a run of motion matters.
				while (!fLost && XEventsQueued(fDisplay, QueuedAlready) > 0) {
					XEvent next;
					XPeekEvent(fDisplay, &next);
					if (next.type != MotionNotify)
						break;
					XNextEvent(fDisplay, &event);
				}
			}
			if (fLost)
				return false;
			_Handle(event);
		}
		return !fLost && XEventsQueued(fDisplay, QueuedAlready) > 0;
	}

	void Flush() override
	{
		XlibLock lock(sXlibLock);
		if (!fLost)
			XFlush(fDisplay);
	}

	void SetTitle(const char* title) override
	{
		XlibLock lock(sXlibLock);
		if (fLost)
			return;
		std::string utf8 = title != nullptr ? title : "";
		for (Atom property : {fAtoms[kNetWMName], fAtoms[kNetWMIconName]}) {
			XChangeProperty(fDisplay, fWindow, property, fAtoms[kUTF8String], 8, PropModeReplace,
				(const unsigned char*)utf8.data(), (int)utf8.size());
		}
		// WM_NAME is Latin-1 (STRING) for older window managers; a title outside Latin-1 goes
		// there as UTF-8 too, which most of them read.
		std::string latin1;
		bool isLatin1 = _ToLatin1(utf8, &latin1);
		XTextProperty property;
		property.encoding = isLatin1 ? XA_STRING : fAtoms[kUTF8String];
		property.format = 8;
		property.value = (unsigned char*)(isLatin1 ? latin1.data() : utf8.data());
		property.nitems = isLatin1 ? latin1.size() : utf8.size();
		XSetWMName(fDisplay, fWindow, &property);
		XSetWMIconName(fDisplay, fWindow, &property);
	}

	void SetFrame(BRect frame) override
	{
		XlibLock lock(sXlibLock);
		fFrame = frame;
		if (fLost)
			return;
		int width = PixelCount(frame.Width());
		int height = PixelCount(frame.Height());
		fConfigureSerial = NextRequest(fDisplay);
		XMoveResizeWindow(fDisplay, fWindow, Round(frame.left), Round(frame.top), width, height);
		if (fSurface != nullptr)
			cairo_xlib_surface_set_size(fSurface, width, height);
		_WriteSizeHints();
	}

	void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight) override
	{
		XlibLock lock(sXlibLock);
		fMinWidth = minWidth;
		fMaxWidth = maxWidth;
		fMinHeight = minHeight;
		fMaxHeight = maxHeight;
		_WriteSizeHints();
	}

	void SetFlags(int32 look, int32 feel, uint32 flags) override
	{
		XlibLock lock(sXlibLock);
		fFlags = flags;
		if (fLost)
			return;
		Atom type = fAtoms[kNetWMWindowTypeNormal];
		if (look == B_MODAL_WINDOW_LOOK || feel == B_MODAL_APP_WINDOW_FEEL
			|| feel == B_MODAL_SUBSET_WINDOW_FEEL || feel == B_MODAL_ALL_WINDOW_FEEL)
			type = fAtoms[kNetWMWindowTypeDialog];
		else if (look == B_FLOATING_WINDOW_LOOK)
			type = fAtoms[kNetWMWindowTypeUtility];
		// A borderless window that never takes the focus is a tooltip: window managers leave
		// it alone, and it stays where it is put.
		bool toolTip = look == B_NO_BORDER_WINDOW_LOOK && (flags & B_AVOID_FOCUS) != 0;
		if (toolTip)
			type = fAtoms[kNetWMWindowTypeTooltip];
		XSetWindowAttributes attributes{};
		attributes.override_redirect = toolTip ? True : False;
		XChangeWindowAttributes(fDisplay, fWindow, CWOverrideRedirect, &attributes);
		XChangeProperty(fDisplay, fWindow, fAtoms[kNetWMWindowType], XA_ATOM, 32, PropModeReplace,
			(unsigned char*)&type, 1);

		MotifHints motif = {};
		motif.flags = kMotifHintsFunctions;
		motif.functions = kMotifFuncMove | kMotifFuncResize | kMotifFuncMinimize
			| kMotifFuncMaximize | kMotifFuncClose;
		if (flags & B_NOT_MOVABLE)
			motif.functions &= ~kMotifFuncMove;
		if (flags & B_NOT_RESIZABLE)
			motif.functions &= ~kMotifFuncResize;
		if ((flags & B_NOT_H_RESIZABLE) && (flags & B_NOT_V_RESIZABLE))
			motif.functions &= ~kMotifFuncResize;
		if (flags & (B_NOT_ZOOMABLE | B_NOT_RESIZABLE))
			motif.functions &= ~kMotifFuncMaximize;
		if (flags & B_NOT_MINIMIZABLE)
			motif.functions &= ~kMotifFuncMinimize;
		if (flags & B_NOT_CLOSABLE)
			motif.functions &= ~kMotifFuncClose;
		if (look == B_NO_BORDER_WINDOW_LOOK) {
			motif.flags |= kMotifHintsDecorations;
			motif.decorations = 0;
		}
		XChangeProperty(fDisplay, fWindow, fAtoms[kMotifWMHints], fAtoms[kMotifWMHints], 32,
			PropModeReplace, (unsigned char*)&motif, 5);
		_WriteSizeHints();
	}

	void SetVisible(bool visible, bool minimized) override
	{
		XlibLock lock(sXlibLock);
		fWantVisible = visible;
		fWantMinimized = minimized;
		if (fLost)
			return;
		if (!visible) {
			XWithdrawWindow(fDisplay, fWindow, fScreen);
			return;
		}
		if (minimized && !fHasWindowManager) {
			// Nothing shows icons without a window manager: a minimized window stays unmapped.
			return;
		}
		XWMHints* hints = XAllocWMHints();
		if (hints != nullptr) {
			hints->flags = InputHint | StateHint;
			hints->input = (fFlags & B_AVOID_FOCUS) == 0 ? True : False;
			hints->initial_state = minimized ? IconicState : NormalState;
			XSetWMHints(fDisplay, fWindow, hints);
			XFree(hints);
		}
		// Window managers take the position of a mapped window from the hints.
		_WriteSizeHints();
		XMapRaised(fDisplay, fWindow);
		// Sent now rather than with the first frame, whose drawing may take a while.
		XFlush(fDisplay);
	}

	void SetMinimized(bool minimized) override
	{
		XlibLock lock(sXlibLock);
		fWantMinimized = minimized;
		if (fLost || !fWantVisible)
			return;
		if (minimized) {
			if (fHasWindowManager)
				XIconifyWindow(fDisplay, fWindow, fScreen);
			else
				XUnmapWindow(fDisplay, fWindow);
		} else {
			XMapRaised(fDisplay, fWindow);
		}
	}

	void Activate() override
	{
		XlibLock lock(sXlibLock);
		if (fLost || !fWantVisible)
			return;
		if (fHasWindowManager) {
			XEvent event = {};
			event.xclient.type = ClientMessage;
			event.xclient.window = fWindow;
			event.xclient.message_type = fAtoms[kNetActiveWindow];
			event.xclient.format = 32;
			event.xclient.data.l[0] = 1;
			event.xclient.data.l[1] = (long)fLastEventTime;
			XSendEvent(fDisplay, fRoot, False, SubstructureRedirectMask | SubstructureNotifyMask,
				&event);
		} else if (fMapped) {
			XRaiseWindow(fDisplay, fWindow);
			XSetInputFocus(fDisplay, fWindow, RevertToParent, CurrentTime);
		} else {
			fFocusWhenMapped = true;
		}
	}

	void Present(const cairo_region_t* region, cairo_surface_t* store) override
	{
		XlibLock lock(sXlibLock);
		if (fLost || !fMapped)
			return;
		int count = cairo_region_num_rectangles(region);
		if (count == 0)
			return;
		if (fBackgroundSet) {
			XSetWindowBackgroundPixmap(fDisplay, fWindow, None);
			fBackgroundSet = false;
		}
		if (fDirect) {
			_PutImage(region, store);
			return;
		}
		cairo_t* cr = cairo_create(fSurface);
		for (int i = 0; i < count; i++) {
			cairo_rectangle_int_t rect;
			cairo_region_get_rectangle(region, i, &rect);
			cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
		}
		cairo_clip(cr);
		cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
		cairo_set_source_surface(cr, store, 0, 0);
		cairo_paint(cr);
		cairo_destroy(cr);
		cairo_surface_flush(fSurface);
	}

	bool IsLost() const override { return fLost; }
	unsigned long NativeWindow() const override { return fWindow; }

private:
	static void _ConnectionLost(Display*, void* data)
	{
		X11HostWindow* host = static_cast<X11HostWindow*>(data);
		if (host->fLost.exchange(true))
			return;
		ReportLossOnce();
		host->fListener->HostLost();
	}

	static bool _ToLatin1(const std::string& utf8, std::string* latin1)
	{
		for (size_t i = 0; i < utf8.size(); i++) {
			unsigned char c = (unsigned char)utf8[i];
			if (c < 0x80) {
				latin1->push_back((char)c);
			} else if ((c == 0xc2 || c == 0xc3) && i + 1 < utf8.size()
				&& ((unsigned char)utf8[i + 1] & 0xc0) == 0x80) {
				latin1->push_back((char)(((c & 0x03) << 6) | ((unsigned char)utf8[i + 1] & 0x3f)));
				i++;
			} else {
				return false;
			}
		}
		return true;
	}

	// The pixel of a true-colour visual for that colour; false for other visuals.
	static bool _PixelOf(const Visual* visual, rgb_color color, unsigned long* pixel)
	{
		if (visual->c_class != TrueColor)
			return false;
		auto channel = [](uint8 value, unsigned long mask) {
			if (mask == 0)
				return 0ul;
			int shift = __builtin_ctzl(mask);
			unsigned long top = mask >> shift;
			return ((value * top + 127) / 255) << shift;
		};
		*pixel = channel(color.red, visual->red_mask) | channel(color.green, visual->green_mask)
			| channel(color.blue, visual->blue_mask);
		return true;
	}

	int _BitsPerPixel(int depth)
	{
		int count = 0;
		int bits = 0;
		XPixmapFormatValues* formats = XListPixmapFormats(fDisplay, &count);
		for (int i = 0; i < count; i++) {
			if (formats[i].depth == depth)
				bits = formats[i].bits_per_pixel;
		}
		if (formats != nullptr)
			XFree(formats);
		return bits;
	}

	void _PutImage(const cairo_region_t* region, cairo_surface_t* store)
	{
		int width = cairo_image_surface_get_width(store);
		int height = cairo_image_surface_get_height(store);
		XImage* image = XCreateImage(fDisplay, DefaultVisual(fDisplay, fScreen),
			DefaultDepth(fDisplay, fScreen), ZPixmap, 0, (char*)cairo_image_surface_get_data(store),
			width, height, 32, cairo_image_surface_get_stride(store));
		if (image == nullptr)
			return;
		// Cairo keeps pixels as native 32-bit words; Xlib swaps them if the server differs.
		const uint32 probe = 1;
		image->byte_order = *(const uint8*)&probe == 1 ? LSBFirst : MSBFirst;
		image->bitmap_bit_order = image->byte_order;
		int count = cairo_region_num_rectangles(region);
		for (int i = 0; i < count && !fLost; i++) {
			cairo_rectangle_int_t rect;
			cairo_region_get_rectangle(region, i, &rect);
			int right = std::min(rect.x + rect.width, width);
			int bottom = std::min(rect.y + rect.height, height);
			if (right > rect.x && bottom > rect.y) {
				XPutImage(fDisplay, fWindow, fGC, image, rect.x, rect.y, rect.x, rect.y,
					right - rect.x, bottom - rect.y);
			}
		}
		// The pixels belong to the backing store.
		image->data = nullptr;
		XDestroyImage(image);
	}

	bool _FindWindowManager()
	{
		Atom type = 0;
		int format = 0;
		unsigned long count = 0, after = 0;
		unsigned char* data = nullptr;
		bool found = false;
		if (XGetWindowProperty(fDisplay, fRoot, fAtoms[kNetSupportingWMCheck], 0, 1, False,
				XA_WINDOW, &type, &format, &count, &after, &data)
				== Success
			&& data != nullptr) {
			found = count == 1 && format == 32;
			XFree(data);
		}
		return found;
	}

	void _WriteSizeHints()
	{
		if (fLost || fWindow == 0)
			return;
		XSizeHints* hints = XAllocSizeHints();
		if (hints == nullptr)
			return;
		int width = PixelCount(fFrame.Width());
		int height = PixelCount(fFrame.Height());
		hints->flags = PPosition | USPosition | PMinSize | PMaxSize | PWinGravity;
		hints->x = Round(fFrame.left);
		hints->y = Round(fFrame.top);
		// The position is that of the content area, as the frame says.
		hints->win_gravity = StaticGravity;
		hints->min_width = std::max(1, PixelCount(fMinWidth));
		hints->min_height = std::max(1, PixelCount(fMinHeight));
		hints->max_width = std::min(32767, PixelCount(std::min(fMaxWidth, 32766.0f)));
		hints->max_height = std::min(32767, PixelCount(std::min(fMaxHeight, 32766.0f)));
		if ((fFlags & B_NOT_RESIZABLE) || (fFlags & B_NOT_H_RESIZABLE))
			hints->min_width = hints->max_width = width;
		if ((fFlags & B_NOT_RESIZABLE) || (fFlags & B_NOT_V_RESIZABLE))
			hints->min_height = hints->max_height = height;
		XSetWMNormalHints(fDisplay, fWindow, hints);
		XFree(hints);
	}

	void _Post(BMessage* message) { fListener->HostEvent(message); }

	void _Handle(XEvent& event)
	{
		switch (event.type) {
			case Expose:
				fListener->HostExposed(BRect(event.xexpose.x, event.xexpose.y,
					event.xexpose.x + event.xexpose.width - 1,
					event.xexpose.y + event.xexpose.height - 1));
				break;
			case ConfigureNotify:
				_Configured(event.xconfigure);
				break;
			case MapNotify:
				fMapped = true;
				if (fWantMinimized && fWantVisible) {
					fWantMinimized = false;
					_PostMinimize(false);
				}
				if ((!fHasWindowManager || fFocusWhenMapped) && (fFlags & B_AVOID_FOCUS) == 0) {
					// Without a window manager nobody else gives a new window the keyboard.
					fFocusWhenMapped = false;
					XSetInputFocus(fDisplay, fWindow, RevertToParent, CurrentTime);
				}
				fListener->HostExposed(BRect(0, 0, fFrame.Width(), fFrame.Height()));
				break;
			case UnmapNotify:
				fMapped = false;
				if (fWantVisible && !fWantMinimized) {
					// Unmapped by someone else while meant to be shown: the user minimized it.
					fWantMinimized = true;
					_PostMinimize(true);
				}
				break;
			case FocusIn:
			case FocusOut:
				if (event.xfocus.detail != NotifyInferior && event.xfocus.mode != NotifyGrab
					&& event.xfocus.mode != NotifyUngrab) {
					BMessage message(B_WINDOW_ACTIVATED);
					message.AddBool("active", event.type == FocusIn);
					_Post(&message);
				}
				break;
			case KeyPress:
			case KeyRelease:
				_Key(event.xkey);
				break;
			case ButtonPress:
			case ButtonRelease:
				_Button(event.xbutton);
				break;
			case MotionNotify:
				fLastEventTime = event.xmotion.time;
				_Motion(event.xmotion.x, event.xmotion.y, event.xmotion.state, false);
				break;
			case EnterNotify:
			case LeaveNotify:
				fLastEventTime = event.xcrossing.time;
				_Motion(event.xcrossing.x, event.xcrossing.y, event.xcrossing.state,
					event.type == LeaveNotify && event.xcrossing.mode == NotifyNormal);
				break;
			case ClientMessage:
				_ClientMessage(event.xclient);
				break;
			case MappingNotify:
				XRefreshKeyboardMapping(&event.xmapping);
				break;
		}
	}

	void _PostMinimize(bool minimize)
	{
		BMessage message(B_MINIMIZE);
		message.AddInt64("when", system_time());
		message.AddBool("minimize", minimize);
		_Post(&message);
	}

	void _Configured(const XConfigureEvent& event)
	{
		// An event the server sent before it saw the window's latest move or resize tells of a
		// frame that is already out of date.
		if (event.window != fWindow || event.serial < fConfigureSerial)
			return;
		int x = event.x;
		int y = event.y;
		if (!event.send_event) {
			// A real event is relative to the window manager's frame; find the root position.
			Window child;
			if (!XTranslateCoordinates(fDisplay, fWindow, fRoot, 0, 0, &x, &y, &child))
				return;
		}
		float width = (float)(event.width - 1);
		float height = (float)(event.height - 1);
		if (width != fFrame.Width() || height != fFrame.Height()) {
			if (fSurface != nullptr)
				cairo_xlib_surface_set_size(fSurface, event.width, event.height);
			fFrame.right = fFrame.left + width;
			fFrame.bottom = fFrame.top + height;
			BMessage message(B_WINDOW_RESIZED);
			message.AddInt64("when", system_time());
			message.AddFloat("width", width);
			message.AddFloat("height", height);
			_Post(&message);
		}
		if (x != Round(fFrame.left) || y != Round(fFrame.top)) {
			fFrame.OffsetTo((float)x, (float)y);
			BMessage message(B_WINDOW_MOVED);
			message.AddInt64("when", system_time());
			AddPointField(&message, "where", BPoint((float)x, (float)y));
			_Post(&message);
		}
	}

	void _ClientMessage(const XClientMessageEvent& event)
	{
		if (event.message_type != fAtoms[kWMProtocols] || event.format != 32)
			return;
		Atom protocol = (Atom)event.data.l[0];
		if (protocol == fAtoms[kWMDeleteWindow]) {
			if (fFlags & B_NOT_CLOSABLE)
				return;
			BMessage message(B_QUIT_REQUESTED);
			_Post(&message);
		} else if (protocol == fAtoms[kNetWMPing]) {
			XEvent reply = {};
			reply.xclient = event;
			reply.xclient.window = fRoot;
			XSendEvent(fDisplay, fRoot, False, SubstructureRedirectMask | SubstructureNotifyMask,
				&reply);
		}
	}

	void _Key(XKeyEvent& event)
	{
		fLastEventTime = event.time;
		char latin1[32];
		KeySym keysym = NoSymbol;
		int length = XLookupString(&event, latin1, sizeof(latin1), &keysym, nullptr);
		std::string bytes = BytesForKey(keysym, latin1, std::max(0, length));
		if (bytes.empty())
			return;
		BMessage message(event.type == KeyPress ? B_KEY_DOWN : B_KEY_UP);
		message.AddInt64("when", system_time());
		message.AddInt32("modifiers", (int32)ModifiersOf(event.state));
		message.AddInt32("key", (int32)event.keycode);
		// The character without Shift and Control, as the platform's "raw_char".
		XKeyEvent plain = event;
		plain.state &= ~(ShiftMask | ControlMask | LockMask);
		char raw[8] = {};
		KeySym rawSym = NoSymbol;
		int rawLength = XLookupString(&plain, raw, sizeof(raw), &rawSym, nullptr);
		std::string rawBytes = BytesForKey(rawSym, raw, std::max(0, rawLength));
		message.AddInt32("raw_char", rawBytes.size() == 1 ? (unsigned char)rawBytes[0] : 0);
		for (char byte : bytes)
			message.AddInt8("byte", (int8)byte);
		message.AddString("bytes", bytes.c_str());
		_Post(&message);
	}

	void _Button(const XButtonEvent& event)
	{
		fLastEventTime = event.time;
		BPoint where((float)event.x, (float)event.y);
		uint32 modifiers = ModifiersOf(event.state);
		if (event.button >= 4 && event.button <= 7) {
			if (event.type != ButtonPress)
				return;
			BMessage message(B_MOUSE_WHEEL_CHANGED);
			message.AddInt64("when", system_time());
			message.AddFloat("be:wheel_delta_x",
				event.button == 6 ? -1.0f : (event.button == 7 ? 1.0f : 0.0f));
			message.AddFloat("be:wheel_delta_y",
				event.button == 4 ? -1.0f : (event.button == 5 ? 1.0f : 0.0f));
			AddPointField(&message, "where", where);
			_Post(&message);
			return;
		}
		uint32 bit = ButtonBit(event.button);
		if (bit == 0)
			return;
		uint32 buttons = ButtonsOf(event.state);
		if (event.type == ButtonPress) {
			buttons |= bit;
			bool again = bit == fLastClickButton && event.time - fLastClickTime < 500
				&& std::abs(event.x - fLastClickX) <= 4 && std::abs(event.y - fLastClickY) <= 4;
			fClicks = again ? fClicks + 1 : 1;
			fLastClickButton = bit;
			fLastClickTime = event.time;
			fLastClickX = event.x;
			fLastClickY = event.y;
		} else {
			buttons &= ~bit;
		}
		BMessage message(event.type == ButtonPress ? B_MOUSE_DOWN : B_MOUSE_UP);
		message.AddInt64("when", system_time());
		AddPointField(&message, "where", where);
		message.AddInt32("modifiers", (int32)modifiers);
		message.AddInt32("buttons", (int32)buttons);
		if (event.type == ButtonPress)
			message.AddInt32("clicks", fClicks);
		_Post(&message);
	}

	void _Motion(int x, int y, unsigned int state, bool left)
	{
		BMessage message(B_MOUSE_MOVED);
		message.AddInt64("when", system_time());
		AddPointField(&message, "where", BPoint((float)x, (float)y));
		message.AddInt32("modifiers", (int32)ModifiersOf(state));
		message.AddInt32("buttons", (int32)ButtonsOf(state));
		if (left)
			message.AddBool("be:window_exited", true);
		_Post(&message);
	}

	HostListener* fListener;
	Display* fDisplay;
	std::atomic<bool> fLost{false};
	Atom fAtoms[kAtomCount] = {};
	int fScreen = 0;
	Window fRoot = 0;
	Window fWindow = 0;
	cairo_surface_t* fSurface = nullptr;
	bool fDirect = false;
	bool fBackgroundSet = false;
	GC fGC = nullptr;
	bool fHasWindowManager = false;
	BRect fFrame;
	float fMinWidth = 0;
	float fMaxWidth = 32766;
	float fMinHeight = 0;
	float fMaxHeight = 32766;
	uint32 fFlags = 0;
	bool fWantVisible = false;
	bool fWantMinimized = false;
	bool fMapped = false;
	bool fFocusWhenMapped = false;
	Time fLastEventTime = CurrentTime;
	unsigned long fConfigureSerial = 0;
	uint32 fLastClickButton = 0;
	Time fLastClickTime = 0;
	int fLastClickX = 0;
	int fLastClickY = 0;
	int32 fClicks = 0;
};

} // namespace

void X11StartOrExit()
{
	XSetErrorHandler(IgnoreProtocolError);
	XSetIOErrorHandler(QuietIOError);
	XlibLock lock(sXlibLock);
	sQueryDisplay = XOpenDisplay(nullptr);
	if (sQueryDisplay == nullptr) {
		const char* name = getenv("DISPLAY");
		fprintf(stderr, "%s: cannot open the display \"%s\"\n", ProgramName(),
			name != nullptr ? name : "");
		fflush(nullptr);
		_exit(1);
	}
	XSetIOErrorExitHandler(sQueryDisplay, QueryDisplayLost, nullptr);
	int screen = DefaultScreen(sQueryDisplay);
	sLastScreenFrame = BRect(0, 0, DisplayWidth(sQueryDisplay, screen) - 1,
		DisplayHeight(sQueryDisplay, screen) - 1);
}

BRect X11ScreenFrame()
{
	XlibLock lock(sXlibLock);
	if (sQueryDisplay == nullptr || sQueryLost)
		return sLastScreenFrame;
	// Ask the server each time: the screen may have been resized meanwhile.
	XWindowAttributes attributes;
	if (XGetWindowAttributes(sQueryDisplay, DefaultRootWindow(sQueryDisplay), &attributes)
		&& !sQueryLost)
		sLastScreenFrame = BRect(0, 0, attributes.width - 1, attributes.height - 1);
	return sLastScreenFrame;
}

std::unique_ptr<HostWindow> CreateX11HostWindow(HostListener* listener,
	const HostWindowSetup& setup)
{
	XlibLock lock(sXlibLock);
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr)
		return nullptr;
	auto host = std::make_unique<X11HostWindow>(listener, display);
	if (!host->Init(setup))
		return nullptr;
	return host;
}

} // namespace BPrivate
