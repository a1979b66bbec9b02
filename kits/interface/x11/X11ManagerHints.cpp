// What the window manager is told of a host window and asked of it: the window's type, decorations
// and allowed actions, its size hints, its main window and modal state, and the state the
// manager gives it.
#include "X11HostWindow.h"

#include <InterfaceDefs.h>
#include <OS.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <poll.h>

namespace BPrivate {

namespace {

// How long a show or a restore waits for the window manager to carry out the hide or the
// minimize asked just before.
const bigtime_t kManagerWait = 500000;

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
	kMotifDecorBorder = 1 << 1,
	kMotifDecorResizeHandle = 1 << 2,
	kMotifDecorTitle = 1 << 3,
	kMotifDecorMenu = 1 << 4,
	kMotifDecorMinimize = 1 << 5,
	kMotifDecorMaximize = 1 << 6,
};

// _NET_WM_STATE client message actions.
enum { kNetWMStateRemove = 0, kNetWMStateAdd = 1 };

bool IsModalFeel(int32 feel)
{
	return feel == B_MODAL_APP_WINDOW_FEEL || feel == B_MODAL_SUBSET_WINDOW_FEEL
		|| feel == B_MODAL_ALL_WINDOW_FEEL;
}

bool IsModal(int32 look, int32 feel)
{
	return look == B_MODAL_WINDOW_LOOK || IsModalFeel(feel);
}

bool IsFloating(int32 look, int32 feel)
{
	return look == B_FLOATING_WINDOW_LOOK || feel == B_FLOATING_APP_WINDOW_FEEL
		|| feel == B_FLOATING_SUBSET_WINDOW_FEEL || feel == B_FLOATING_ALL_WINDOW_FEEL;
}

} // namespace

void X11HostWindow::SetFlags(int32 look, int32 feel, uint32 flags)
{
	XlibLock lock(sXlibLock);
	fLook = look;
	fFeel = feel;
	fFlags = flags;
	if (fLost)
		return;
	// A modal window is a dialog of the application's main window, a floating one a tool
	// window of it: window managers then keep them above it, and most give them fewer
	// buttons.
	Atom type = fAtoms[kNetWMWindowTypeNormal];
	if (IsModal(look, feel))
		type = fAtoms[kNetWMWindowTypeDialog];
	else if (IsFloating(look, feel))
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
	_WriteModalState(fWantVisible && fMapped);
	_WriteTransientFor();

	bool resizable = !(flags & B_NOT_RESIZABLE)
		&& !((flags & B_NOT_H_RESIZABLE) && (flags & B_NOT_V_RESIZABLE));
	bool zoomable = resizable && !(flags & B_NOT_ZOOMABLE);
	bool minimizable = !(flags & B_NOT_MINIMIZABLE);
	MotifHints motif = {};
	motif.flags = kMotifHintsFunctions | kMotifHintsDecorations;
	motif.functions = (flags & B_NOT_MOVABLE ? 0 : kMotifFuncMove)
		| (resizable ? kMotifFuncResize : 0) | (minimizable ? kMotifFuncMinimize : 0)
		| (zoomable ? kMotifFuncMaximize : 0) | (flags & B_NOT_CLOSABLE ? 0 : kMotifFuncClose);
	if (look == B_NO_BORDER_WINDOW_LOOK) {
		motif.decorations = 0;
	} else if (look == B_BORDERED_WINDOW_LOOK) {
		motif.decorations = kMotifDecorBorder;
	} else {
		motif.decorations = kMotifDecorBorder | kMotifDecorTitle | kMotifDecorMenu
			| (resizable ? kMotifDecorResizeHandle : 0) | (minimizable ? kMotifDecorMinimize : 0)
			| (zoomable ? kMotifDecorMaximize : 0);
	}
	XChangeProperty(fDisplay, fWindow, fAtoms[kMotifWMHints], fAtoms[kMotifWMHints], 32,
		PropModeReplace, (unsigned char*)&motif, 5);
	_WriteSizeHints();
}

bool X11HostWindow::_IsOrdinary() const
{
	return !IsModal(fLook, fFeel) && !IsFloating(fLook, fFeel);
}

X11HostWindow* X11HostWindow::_MainWindow() const
{
	X11HostWindow* first = nullptr;
	X11HostWindow* shown = nullptr;
	for (X11HostWindow* host : Hosts()) {
		if (host == this || !host->_IsOrdinary() || host->fLost || host->fWindow == 0)
			continue;
		if (first == nullptr)
			first = host;
		if (host->fShownAs != 0 && (shown == nullptr || host->fShownAs < shown->fShownAs))
			shown = host;
	}
	return shown != nullptr ? shown : first;
}

void X11HostWindow::_WriteTransientFor()
{
	X11HostWindow* main = _IsOrdinary() ? nullptr : _MainWindow();
	if (main != nullptr)
		XSetTransientForHint(fDisplay, fWindow, main->fWindow);
	else
		XDeleteProperty(fDisplay, fWindow, XA_WM_TRANSIENT_FOR);
}

void X11HostWindow::_WriteModalState(bool shown)
{
	bool modal = IsModalFeel(fFeel);
	if (shown && fHasWindowManager) {
		XEvent event = {};
		event.xclient.type = ClientMessage;
		event.xclient.window = fWindow;
		event.xclient.message_type = fAtoms[kNetWMState];
		event.xclient.format = 32;
		event.xclient.data.l[0] = modal ? kNetWMStateAdd : kNetWMStateRemove;
		event.xclient.data.l[1] = (long)fAtoms[kNetWMStateModal];
		event.xclient.data.l[3] = 1;
		XSendEvent(fDisplay, fRoot, False, SubstructureRedirectMask | SubstructureNotifyMask,
			&event);
	} else if (modal) {
		Atom state = fAtoms[kNetWMStateModal];
		XChangeProperty(fDisplay, fWindow, fAtoms[kNetWMState], XA_ATOM, 32, PropModeReplace,
			(unsigned char*)&state, 1);
	} else {
		XDeleteProperty(fDisplay, fWindow, fAtoms[kNetWMState]);
	}
}

long X11HostWindow::_ManagerState()
{
	Atom type = 0;
	int format = 0;
	unsigned long count = 0, after = 0;
	unsigned char* data = nullptr;
	long state = WithdrawnState;
	if (XGetWindowProperty(fDisplay, fWindow, fAtoms[kWMState], 0, 2, False, fAtoms[kWMState],
			&type, &format, &count, &after, &data)
			== Success
		&& data != nullptr) {
		if (format == 32 && count >= 1)
			state = ((long*)data)[0];
		XFree(data);
	}
	return state;
}

void X11HostWindow::_AwaitManager()
{
	bigtime_t deadline = system_time() + kManagerWait;
	while (fAwaitedState != kNoState && !fLost) {
		while (fAwaitedState != kNoState && !fLost && XPending(fDisplay) > 0) {
			XEvent event;
			XNextEvent(fDisplay, &event);
			_Handle(event);
		}
		bigtime_t left = deadline - system_time();
		if (fAwaitedState == kNoState || fLost || left <= 0)
			break;
		pollfd descriptor = {ConnectionNumber(fDisplay), POLLIN, 0};
		poll(&descriptor, 1, (int)((left + 999) / 1000));
	}
	fAwaitedState = kNoState;
}

Window X11HostWindow::_WindowProperty(Window window, Atom property)
{
	Atom type = 0;
	int format = 0;
	unsigned long count = 0, after = 0;
	unsigned char* data = nullptr;
	Window named = 0;
	if (XGetWindowProperty(fDisplay, window, property, 0, 1, False, XA_WINDOW, &type, &format,
			&count, &after, &data)
			== Success
		&& data != nullptr) {
		if (count == 1 && format == 32)
			named = (Window) * (unsigned long*)data;
		XFree(data);
	}
	return named;
}

bool X11HostWindow::_FindWindowManager()
{
	Window check = _WindowProperty(fRoot, fAtoms[kNetSupportingWMCheck]);
	return check != 0 && _WindowProperty(check, fAtoms[kNetSupportingWMCheck]) == check;
}

void X11HostWindow::_WriteSizeHints()
{
	if (fLost || fWindow == 0)
		return;
	XSizeHints* hints = XAllocSizeHints();
	if (hints == nullptr)
		return;
	int width = _Pixels(fFrame.Width());
	int height = _Pixels(fFrame.Height());
	hints->flags = PPosition | USPosition | PMinSize | PMaxSize | PWinGravity;
	hints->x = _Pixel(fFrame.left);
	hints->y = _Pixel(fFrame.top);
	// The position is that of the content area, as the frame says.
	hints->win_gravity = StaticGravity;
	hints->min_width = _Pixels(fMinWidth);
	hints->min_height = _Pixels(fMinHeight);
	hints->max_width = std::min(32767, _Pixels(std::min(fMaxWidth, 32766.0f)));
	hints->max_height = std::min(32767, _Pixels(std::min(fMaxHeight, 32766.0f)));
	if ((fFlags & B_NOT_RESIZABLE) || (fFlags & B_NOT_H_RESIZABLE))
		hints->min_width = hints->max_width = width;
	if ((fFlags & B_NOT_RESIZABLE) || (fFlags & B_NOT_V_RESIZABLE))
		hints->min_height = hints->max_height = height;
	XSetWMNormalHints(fDisplay, fWindow, hints);
	XFree(hints);
}

} // namespace BPrivate
