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
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace BPrivate {

namespace {

// Counts the windows shown, to tell the one shown first among those still shown.
uint64 sShowCount = 0;

// The most pixel data Xlib sends in one request; it splits larger images.
constexpr size_t kRequestBytes = 65536 * 4 - 24;
// Larger buffers are mapped from the system and given back at once.
constexpr size_t kMappedBytes = 128 * 1024;

// Rows of a part of an image, side by side: Xlib would copy a part narrower than its image into
// a buffer it keeps at its largest for as long as the connection.
class PartRows {
public:
	explicit PartRows(size_t size) : fSize(size)
	{
		if (size >= kMappedBytes) {
			void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
				-1, 0);
			fMapped = data != MAP_FAILED ? (char*)data : nullptr;
		} else {
			fHeap.resize(size);
		}
	}

	~PartRows()
	{
		if (fMapped != nullptr)
			munmap(fMapped, fSize);
	}

	char* Data() { return fSize >= kMappedBytes ? fMapped : fHeap.data(); }

private:
	PartRows(const PartRows&) = delete;
	PartRows& operator=(const PartRows&) = delete;

	size_t fSize;
	char* fMapped = nullptr;
	std::vector<char> fHeap;
};

bool NativeIsLSBFirst()
{
	const uint32 probe = 1;
	return *(const uint8*)&probe == 1;
}

// The rectangles of `region` within the image at (x, y) and the drawable, one at a time.
template <typename Function>
void ForEachRectangle(const cairo_region_t* region, cairo_rectangle_int_t image,
	cairo_rectangle_int_t drawable, Function function)
{
	int count = cairo_region_num_rectangles(region);
	for (int i = 0; i < count; i++) {
		cairo_rectangle_int_t rect;
		cairo_region_get_rectangle(region, i, &rect);
		int left = std::max({rect.x, image.x, drawable.x});
		int top = std::max({rect.y, image.y, drawable.y});
		int right = std::min(
			{rect.x + rect.width, image.x + image.width, drawable.x + drawable.width});
		int bottom = std::min(
			{rect.y + rect.height, image.y + image.height, drawable.y + drawable.height});
		if (right > left && bottom > top && !function(left, top, right - left, bottom - top))
			return;
	}
}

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
	if (fPixmap != 0)
		XFreePixmap(fDisplay, fPixmap);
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
		// Copies from the pixmap need no word of what they could not copy: it has it all. The
		// foreground stays 0, black in this visual, for what a new pixmap shows before a draw.
		XGCValues values = {};
		values.graphics_exposures = False;
		fGC = XCreateGC(fDisplay, fWindow, GCGraphicsExposures, &values);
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
	// After the map, so that the server makes the pixmap's memory while the first frame is
	// drawn rather than before it maps the window.
	_MakePixmap();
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
	if (store == nullptr) {
		if (fPixmap == 0)
			return;
		ForEachRectangle(region, {0, 0, fPixmapWidth, fPixmapHeight},
			{0, 0, fPixmapWidth, fPixmapHeight}, [&](int x, int y, int width, int height) {
				XCopyArea(fDisplay, fPixmap, fWindow, fGC, x, y, width, height, x, y);
				return !fLost;
			});
		return;
	}
	if (fDirect) {
		_PutImage(fWindow, region, store, 0, 0);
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

bool X11HostWindow::KeepsPixels() const
{
	return fDirect;
}

void X11HostWindow::ResizePixels(int width, int height)
{
	XlibLock lock(sXlibLock);
	if (fPixmap == 0) {
		// Made when first needed.
		fPixmapWidth = width;
		fPixmapHeight = height;
		return;
	}
	if (fLost || width <= 0 || height <= 0 || (width == fPixmapWidth && height == fPixmapHeight))
		return;
	Pixmap pixmap = XCreatePixmap(fDisplay, fWindow, width, height,
		DefaultDepth(fDisplay, fScreen));
	int keptWidth = std::min(width, fPixmapWidth);
	int keptHeight = std::min(height, fPixmapHeight);
	XCopyArea(fDisplay, fPixmap, pixmap, fGC, 0, 0, keptWidth, keptHeight, 0, 0);
	XFreePixmap(fDisplay, fPixmap);
	// Black beyond what was kept (the GC's foreground), as a new image is.
	if (keptWidth < width)
		XFillRectangle(fDisplay, pixmap, fGC, keptWidth, 0, width - keptWidth, height);
	if (keptHeight < height)
		XFillRectangle(fDisplay, pixmap, fGC, 0, keptHeight, keptWidth, height - keptHeight);
	fPixmap = pixmap;
	fPixmapWidth = width;
	fPixmapHeight = height;
}

bool X11HostWindow::_MakePixmap()
{
	if (fPixmap == 0 && !fLost && fDirect && fPixmapWidth > 0 && fPixmapHeight > 0) {
		fPixmap = XCreatePixmap(fDisplay, fWindow, fPixmapWidth, fPixmapHeight,
			DefaultDepth(fDisplay, fScreen));
		XFillRectangle(fDisplay, fPixmap, fGC, 0, 0, fPixmapWidth, fPixmapHeight);
	}
	return fPixmap != 0 && !fLost;
}

void X11HostWindow::StorePixels(const cairo_region_t* region, cairo_surface_t* image, int x, int y)
{
	XlibLock lock(sXlibLock);
	if (_MakePixmap())
		_PutImage(fPixmap, region, image, x, y);
}

void X11HostWindow::ReadPixels(const cairo_region_t* region, cairo_surface_t* image, int x, int y)
{
	XlibLock lock(sXlibLock);
	if (!_MakePixmap())
		return;
	cairo_surface_flush(image);
	unsigned char* data = cairo_image_surface_get_data(image);
	if (data == nullptr)
		return;
	int stride = cairo_image_surface_get_stride(image);
	bool swap = false;
	ForEachRectangle(region,
		{x, y, cairo_image_surface_get_width(image), cairo_image_surface_get_height(image)},
		{0, 0, fPixmapWidth, fPixmapHeight}, [&](int left, int top, int width, int height) {
			XImage* read = XGetImage(fDisplay, fPixmap, left, top, width, height, AllPlanes,
				ZPixmap);
			if (read == nullptr)
				return !fLost;
			if (read->bits_per_pixel == 32) {
				swap = (read->byte_order == LSBFirst) != NativeIsLSBFirst();
				for (int row = 0; row < height; row++) {
					uint32* to = (uint32*)(data + (size_t)(top - y + row) * stride) + (left - x);
					memcpy(to, read->data + (size_t)row * read->bytes_per_line, (size_t)width * 4);
					for (int column = 0; swap && column < width; column++)
						to[column] = __builtin_bswap32(to[column]);
				}
			}
			XDestroyImage(read);
			return !fLost;
		});
	cairo_surface_mark_dirty(image);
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

void X11HostWindow::_PutImage(Drawable target, const cairo_region_t* region, cairo_surface_t* image,
	int x, int y)
{
	char* data = (char*)cairo_image_surface_get_data(image);
	if (data == nullptr)
		return;
	int width = cairo_image_surface_get_width(image);
	int height = cairo_image_surface_get_height(image);
	XImage* wrapped = XCreateImage(fDisplay, DefaultVisual(fDisplay, fScreen),
		DefaultDepth(fDisplay, fScreen), ZPixmap, 0, data, width, height, 32,
		cairo_image_surface_get_stride(image));
	if (wrapped == nullptr)
		return;
	// Cairo keeps pixels as native 32-bit words; Xlib swaps them if the server differs.
	wrapped->byte_order = NativeIsLSBFirst() ? LSBFirst : MSBFirst;
	wrapped->bitmap_bit_order = wrapped->byte_order;
	// Parts of whole rows go from the image's own memory, the rest through rows of their own, as
	// many as one request takes.
	size_t partBytes = 0;
	ForEachRectangle(region, {x, y, width, height}, {x, y, width, height},
		[&](int, int, int partWidth, int partHeight) {
			if (partWidth != width) {
				size_t row = (size_t)partWidth * 4;
				partBytes = std::max(partBytes,
					std::min((size_t)partHeight, std::max<size_t>(1, kRequestBytes / row)) * row);
			}
			return true;
		});
	PartRows rows(partBytes);
	XImage part = *wrapped;
	part.data = rows.Data();
	// The target's own size does not matter: the server clips.
	ForEachRectangle(region, {x, y, width, height}, {x, y, width, height},
		[&](int left, int top, int partWidth, int partHeight) {
			if (partWidth == width) {
				XPutImage(fDisplay, target, fGC, wrapped, left - x, top - y, left, top, partWidth,
					partHeight);
				return !fLost;
			}
			if (part.data == nullptr)
				return false;
			size_t rowBytes = (size_t)partWidth * 4;
			int perRequest = (int)(partBytes / rowBytes);
			part.width = partWidth;
			part.bytes_per_line = (int)rowBytes;
			for (int row = 0; row < partHeight && !fLost; row += perRequest) {
				int count = std::min(perRequest, partHeight - row);
				part.height = count;
				for (int i = 0; i < count; i++) {
					memcpy(part.data + i * rowBytes,
						data + (size_t)(top - y + row + i) * wrapped->bytes_per_line
							+ (size_t)(left - x) * 4,
						rowBytes);
				}
				XPutImage(fDisplay, target, fGC, &part, 0, 0, left, top + row, partWidth, count);
			}
			return !fLost;
		});
	// The pixels belong to the image.
	wrapped->data = nullptr;
	XDestroyImage(wrapped);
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
