#include "X11HostWindow.h"

#include "X11Keys.h"
#include "X11Text.h"

#include "../private/DisplayScale.h"
#include "../private/InputMessages.h"
#include "../private/Pixels.h"

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <OS.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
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

// Counts the windows shown, to tell the one shown first among those still shown.
uint64 sShowCount = 0;

} // namespace

X11HostWindow::X11HostWindow(HostListener* listener, Display* display)
	: fListener(listener),
	  fDisplay(display)
{
}

X11HostWindow::~X11HostWindow()
{
	XlibLock lock(sXlibLock);
	std::vector<X11HostWindow*>& hosts = Hosts();
	hosts.erase(std::remove(hosts.begin(), hosts.end(), this), hosts.end());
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

bool X11HostWindow::Init(const HostWindowSetup& setup)
{
	XlibLock lock(sXlibLock);
	XSetIOErrorExitHandler(fDisplay, &X11HostWindow::_ConnectionLost, this);
	if (!XInternAtoms(fDisplay, (char**)kAtomNames, kAtomCount, False, fAtoms))
		return false;
	fScreen = DefaultScreen(fDisplay);
	fRoot = RootWindow(fDisplay, fScreen);
	fHasWindowManager = _FindWindowManager();
	fFrame = setup.frame;
	fScale = setup.scale;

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
		| StructureNotifyMask | FocusChangeMask | PropertyChangeMask;
	fWindow = XCreateWindow(fDisplay, fRoot, _Pixel(fFrame.left), _Pixel(fFrame.top),
		_Pixels(fFrame.Width()), _Pixels(fFrame.Height()), 0, DefaultDepth(fDisplay, fScreen),
		InputOutput, visual, valueMask, &attributes);
	if (fWindow == 0 || fLost)
		return false;

	Atom protocols[] = {fAtoms[kWMDeleteWindow], fAtoms[kNetWMPing]};
	XSetWMProtocols(fDisplay, fWindow, protocols, 2);

	// The class is what desktops match with the desktop entry (its StartupWMClass).
	std::string name = ProgramName();
	std::string className = _ClassName();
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
		// From the start, so that no window manager hands such a window the keyboard.
		hints->input = (setup.flags & B_AVOID_FOCUS) == 0 ? True : False;
		hints->initial_state = NormalState;
		XSetWMHints(fDisplay, fWindow, hints);
		XFree(hints);
	}
	XkbSetDetectableAutoRepeat(fDisplay, True, nullptr);
	std::span<const long> icon = IconProperty();
	if (!icon.empty()) {
		XChangeProperty(fDisplay, fWindow, fAtoms[kNetWMIcon], XA_CARDINAL, 32, PropModeReplace,
			(const unsigned char*)icon.data(), (int)icon.size());
	}
	Hosts().push_back(this);

	// The usual 24-bit true-colour visual takes the backing store's pixels as they are;
	// any other goes through cairo, which converts them.
	fDirect = visual->c_class == TrueColor && visual->red_mask == 0xff0000
		&& visual->green_mask == 0xff00 && visual->blue_mask == 0xff
		&& _BitsPerPixel(DefaultDepth(fDisplay, fScreen)) == 32;
	if (fDirect) {
		fGC = XCreateGC(fDisplay, fWindow, 0, nullptr);
	} else {
		fSurface = cairo_xlib_surface_create(fDisplay, fWindow, visual, _Pixels(fFrame.Width()),
			_Pixels(fFrame.Height()));
	}
	SetTitle(setup.title.c_str());
	SetFlags(setup.look, setup.feel, setup.flags);
	_WriteSizeHints();
	XFlush(fDisplay);
	return !fLost;
}

int X11HostWindow::EventDescriptor() const
{
	return fLost ? -1 : ConnectionNumber(fDisplay);
}

bool X11HostWindow::ProcessEvents(int32 limit)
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

void X11HostWindow::Flush()
{
	XlibLock lock(sXlibLock);
	if (!fLost)
		XFlush(fDisplay);
}

void X11HostWindow::Sync()
{
	XlibLock lock(sXlibLock);
	if (fLost)
		return;
	XSync(fDisplay, False);
	ProcessEvents(INT32_MAX);
}

void X11HostWindow::SetTitle(const char* title)
{
	XlibLock lock(sXlibLock);
	if (fLost)
		return;
	std::string utf8 = title != nullptr ? title : "";
	// A window without a title (an alert, as a rule) would be a blank in the task bar and the
	// window list: it goes by the program's name there.
	if (utf8.empty())
		utf8 = _ClassName();
	for (Atom property : {fAtoms[kNetWMName], fAtoms[kNetWMIconName]}) {
		XChangeProperty(fDisplay, fWindow, property, fAtoms[kUTF8String], 8, PropModeReplace,
			(const unsigned char*)utf8.data(), (int)utf8.size());
	}
	// WM_NAME is Latin-1 (STRING) for older window managers; a title outside Latin-1 goes
	// there as UTF-8 too, which most of them read.
	std::string latin1;
	bool isLatin1 = ToLatin1(utf8, &latin1);
	XTextProperty property;
	property.encoding = isLatin1 ? XA_STRING : fAtoms[kUTF8String];
	property.format = 8;
	property.value = (unsigned char*)(isLatin1 ? latin1.data() : utf8.data());
	property.nitems = isLatin1 ? latin1.size() : utf8.size();
	XSetWMName(fDisplay, fWindow, &property);
	XSetWMIconName(fDisplay, fWindow, &property);
}

void X11HostWindow::SetFrame(BRect frame)
{
	XlibLock lock(sXlibLock);
	fFrame = frame;
	if (fLost)
		return;
	int width = _Pixels(frame.Width());
	int height = _Pixels(frame.Height());
	fConfigureSerial = NextRequest(fDisplay);
	XMoveResizeWindow(fDisplay, fWindow, _Pixel(frame.left), _Pixel(frame.top), width, height);
	if (fSurface != nullptr)
		cairo_xlib_surface_set_size(fSurface, width, height);
	_WriteSizeHints();
}

void X11HostWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
	XlibLock lock(sXlibLock);
	fMinWidth = minWidth;
	fMaxWidth = maxWidth;
	fMinHeight = minHeight;
	fMaxHeight = maxHeight;
	_WriteSizeHints();
}

void X11HostWindow::SetVisible(bool visible, bool minimized)
{
	XlibLock lock(sXlibLock);
	// Mapped again before the window manager has let it go, it may stay unmanaged, or be
	// managed with the state it forgets on letting it go: the ICCCM has the client wait.
	// Meanwhile the window is still hidden, so its unmap is not taken for a minimize.
	if (visible)
		_AwaitManager();
	if (visible && !fWantVisible)
		fShownAs = ++sShowCount;
	else if (!visible)
		fShownAs = 0;
	fWantVisible = visible;
	fWantMinimized = minimized;
	if (fLost)
		return;
	if (!visible) {
		// A window manager that has the window says when it has let it go.
		fAwaitedState = fHasWindowManager && _ManagerState() != WithdrawnState ? WithdrawnState
																			   : kNoState;
		fStateSerial = NextRequest(fDisplay);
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
	// Window managers take the position of a mapped window from the hints, and forget the
	// state of one withdrawn; the main window may have changed meanwhile.
	_WriteSizeHints();
	_WriteModalState(false);
	_WriteTransientFor();
	fStateSerial = NextRequest(fDisplay);
	XMapRaised(fDisplay, fWindow);
	// Sent now rather than with the first frame, whose drawing may take a while.
	XFlush(fDisplay);
}

void X11HostWindow::SetMinimized(bool minimized)
{
	XlibLock lock(sXlibLock);
	// Restored before the window manager has minimized it, it would be minimized after all,
	// and by then the unmap would look like the user's; so the restore waits for it.
	if (!minimized)
		_AwaitManager();
	fWantMinimized = minimized;
	if (fLost || !fWantVisible)
		return;
	fStateSerial = NextRequest(fDisplay);
	if (minimized) {
		if (fHasWindowManager) {
			fAwaitedState = _ManagerState() == NormalState ? IconicState : kNoState;
			XIconifyWindow(fDisplay, fWindow, fScreen);
		} else
			XUnmapWindow(fDisplay, fWindow);
	} else {
		XMapRaised(fDisplay, fWindow);
	}
}

void X11HostWindow::Activate()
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

void X11HostWindow::Present(const cairo_region_t* region, cairo_surface_t* store)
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

bool X11HostWindow::IsLost() const
{
	return fLost;
}

unsigned long X11HostWindow::NativeWindow() const
{
	return fWindow;
}

void X11HostWindow::_ConnectionLost(Display*, void* data)
{
	X11HostWindow* host = static_cast<X11HostWindow*>(data);
	if (host->fLost.exchange(true))
		return;
	ReportLossOnce();
	host->fListener->HostLost();
}

bool X11HostWindow::_PixelOf(const Visual* visual, rgb_color color, unsigned long* pixel)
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

int X11HostWindow::_BitsPerPixel(int depth)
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

void X11HostWindow::_PutImage(const cairo_region_t* region, cairo_surface_t* store)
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
			XPutImage(fDisplay, fWindow, fGC, image, rect.x, rect.y, rect.x, rect.y, right - rect.x,
				bottom - rect.y);
		}
	}
	// The pixels belong to the backing store.
	image->data = nullptr;
	XDestroyImage(image);
}

std::string X11HostWindow::_ClassName() const
{
	std::string name = ProgramName();
	if (!name.empty())
		name[0] = (char)toupper((unsigned char)name[0]);
	return name;
}

void X11HostWindow::_Post(BMessage* message)
{
	fListener->HostEvent(message);
}

int X11HostWindow::_Pixel(float points) const
{
	return Round(points * fScale);
}

int X11HostWindow::_Pixels(float length) const
{
	return FramePixels(length, fScale);
}

float X11HostWindow::_Points(int pixels) const
{
	return pixels / fScale;
}

void X11HostWindow::_Handle(XEvent& event)
{
	switch (event.type) {
		case Expose:
			fListener->HostExposed(PixelRectToPoints(event.xexpose.x, event.xexpose.y,
				event.xexpose.width, event.xexpose.height, fScale));
			break;
		case ConfigureNotify:
			_Configured(event.xconfigure);
			break;
		case MapNotify:
			fMapped = true;
			if (fWantMinimized && fWantVisible && !_BeforeOwnChange(event.xmap.serial)) {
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
			if (fWantVisible && !fWantMinimized && !_BeforeOwnChange(event.xunmap.serial)) {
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
		case PropertyNotify:
			if (fAwaitedState != kNoState && event.xproperty.window == fWindow
				&& event.xproperty.atom == fAtoms[kWMState]) {
				long state = event.xproperty.state == PropertyDelete ? WithdrawnState
																	 : _ManagerState();
				if (state == fAwaitedState)
					fAwaitedState = kNoState;
			}
			break;
		case MappingNotify:
			XRefreshKeyboardMapping(&event.xmapping);
			break;
	}
}

bool X11HostWindow::_BeforeOwnChange(unsigned long serial) const
{
	return serial < fStateSerial;
}

void X11HostWindow::_PostMinimize(bool minimize)
{
	BMessage message(B_MINIMIZE);
	message.AddInt64("when", system_time());
	message.AddBool("minimize", minimize);
	_Post(&message);
}

void X11HostWindow::_Configured(const XConfigureEvent& event)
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
	float width = _Points(event.width) - 1;
	float height = _Points(event.height) - 1;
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
	if (x != _Pixel(fFrame.left) || y != _Pixel(fFrame.top)) {
		fFrame.OffsetTo(_Points(x), _Points(y));
		BMessage message(B_WINDOW_MOVED);
		message.AddInt64("when", system_time());
		AddPointField(&message, "where", fFrame.LeftTop());
		_Post(&message);
	}
}

void X11HostWindow::_ClientMessage(const XClientMessageEvent& event)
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

void X11HostWindow::_Key(XKeyEvent& event)
{
	fLastEventTime = event.time;
	char latin1[32];
	KeySym keysym = NoSymbol;
	int length = XLookupString(&event, latin1, sizeof(latin1), &keysym, nullptr);
	std::string bytes = BytesForKey(keysym, latin1, std::max(0, length));
	if (bytes.empty())
		return;
	// The character without Shift and Control, as the platform's "raw_char".
	XKeyEvent plain = event;
	plain.state &= ~(ShiftMask | ControlMask | LockMask);
	char raw[8] = {};
	KeySym rawSym = NoSymbol;
	int rawLength = XLookupString(&plain, raw, sizeof(raw), &rawSym, nullptr);
	std::string rawBytes = BytesForKey(rawSym, raw, std::max(0, rawLength));
	BMessage message = KeyMessage(event.type == KeyPress ? B_KEY_DOWN : B_KEY_UP, bytes,
		ModifiersOf(event.state), (int32)event.keycode, rawBytes);
	_Post(&message);
}

void X11HostWindow::_Button(const XButtonEvent& event)
{
	fLastEventTime = event.time;
	BPoint where(_Points(event.x), _Points(event.y));
	uint32 modifiers = ModifiersOf(event.state);
	if (event.button >= 4 && event.button <= 7) {
		if (event.type != ButtonPress)
			return;
		BMessage message = WheelMessage(where,
			event.button == 6 ? -1.0f : (event.button == 7 ? 1.0f : 0.0f),
			event.button == 4 ? -1.0f : (event.button == 5 ? 1.0f : 0.0f));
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
	BMessage message = MouseMessage(event.type == ButtonPress ? B_MOUSE_DOWN : B_MOUSE_UP, where,
		buttons, modifiers, fClicks);
	_Post(&message);
}

void X11HostWindow::_Motion(int x, int y, unsigned int state, bool left)
{
	BMessage message = MouseMessage(B_MOUSE_MOVED, BPoint(_Points(x), _Points(y)), ButtonsOf(state),
		ModifiersOf(state), 1, left);
	_Post(&message);
}

} // namespace BPrivate
