#include "X11Host.h"

#include "X11HostState.h"
#include "X11HostWindow.h"

#include "../private/DisplayScale.h"

#include <SupportDefs.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace BPrivate {

// ---- process-wide state ----

std::recursive_mutex sXlibLock;

namespace {

Display* sQueryDisplay = nullptr;
std::atomic<bool> sQueryLost{false};
BRect sLastScreenFrame(0, 0, 1023, 767);
std::atomic<bool> sLossReported{false};

} // namespace

const char* ProgramName()
{
	return program_invocation_short_name != nullptr ? program_invocation_short_name : "program";
}

void ReportLossOnce()
{
	if (!sLossReported.exchange(true))
		fprintf(stderr, "%s: the connection to the X server was lost\n", ProgramName());
}

namespace {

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

// The resource desktops set for their text's resolution, from the server's resource string as
// xrdb leaves it; 0 when there is none.
double XftDpi(Display* display)
{
	const char* resources = XResourceManagerString(display);
	if (resources == nullptr)
		return 0;
	XrmInitialize();
	XrmDatabase database = XrmGetStringDatabase(resources);
	if (database == nullptr)
		return 0;
	char* type = nullptr;
	XrmValue value = {};
	double dpi = 0;
	if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
		char* end = nullptr;
		dpi = strtod(value.addr, &end);
		if (end == value.addr || !std::isfinite(dpi) || dpi < 0)
			dpi = 0;
	}
	XrmDestroyDatabase(database);
	return dpi;
}

} // namespace
} // namespace BPrivate

// ---- the application's icon ----

// The program's icon as a PNG file linked into the executable, as the platform keeps an
// application's icon among its resources (see tovaris_embed_icon); a program without one
// leaves them undefined.
extern "C" {
extern const unsigned char gApplicationIconPNG[] __attribute__((weak));
extern const size_t gApplicationIconPNGSize __attribute__((weak));
}

namespace BPrivate {
namespace {

// Cairo keeps colours multiplied by their alpha; the icon property wants them as they are.
uint32 Unpremultiplied(uint32 pixel)
{
	uint32 alpha = pixel >> 24;
	if (alpha == 0 || alpha == 255)
		return alpha == 0 ? 0 : pixel;
	auto channel = [alpha](
					   uint32 value) { return std::min(255u, (value * 255 + alpha / 2) / alpha); };
	return (alpha << 24) | (channel((pixel >> 16) & 0xff) << 16)
		| (channel((pixel >> 8) & 0xff) << 8) | channel(pixel & 0xff);
}

struct PNGReader {
	const unsigned char* data;
	size_t size;
	size_t offset;
};

cairo_status_t ReadPNG(void* closure, unsigned char* out, unsigned int length)
{
	PNGReader* reader = static_cast<PNGReader*>(closure);
	if (length > reader->size - reader->offset)
		return CAIRO_STATUS_READ_ERROR;
	memcpy(out, reader->data + reader->offset, length);
	reader->offset += length;
	return CAIRO_STATUS_SUCCESS;
}

} // namespace

namespace {

// The icon in a few sizes: width, height, then rows of non-premultiplied ARGB pixels. Kept in
// 32-bit words, half of what the property's longs take, for every window to come; made once.
const std::vector<uint32>& IconPixels()
{
	static const std::vector<uint32> sIcon = [] {
		std::vector<uint32> icon;
		if (&gApplicationIconPNGSize == nullptr || gApplicationIconPNG == nullptr)
			return icon;
		PNGReader reader = {gApplicationIconPNG, gApplicationIconPNGSize, 0};
		cairo_surface_t* source = cairo_image_surface_create_from_png_stream(ReadPNG, &reader);
		if (cairo_surface_status(source) == CAIRO_STATUS_SUCCESS) {
			int sourceWidth = cairo_image_surface_get_width(source);
			int sourceHeight = cairo_image_surface_get_height(source);
			std::vector<int> sizes;
			size_t total = 0;
			for (int size : {16, 24, 32, 48, 64, 128}) {
				if (size <= std::max(sourceWidth, sourceHeight) && sourceWidth > 0
					&& sourceHeight > 0) {
					sizes.push_back(size);
					total += 2 + (size_t)size * size;
				}
			}
			icon.reserve(total);
			for (int size : sizes) {
				cairo_surface_t* scaled = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size,
					size);
				cairo_t* cr = cairo_create(scaled);
				cairo_scale(cr, (double)size / sourceWidth, (double)size / sourceHeight);
				cairo_set_source_surface(cr, source, 0, 0);
				cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
				cairo_paint(cr);
				cairo_destroy(cr);
				cairo_surface_flush(scaled);
				icon.push_back(size);
				icon.push_back(size);
				const unsigned char* data = cairo_image_surface_get_data(scaled);
				int stride = cairo_image_surface_get_stride(scaled);
				for (int y = 0; y < size; y++) {
					const uint32* row = (const uint32*)(data + y * stride);
					for (int x = 0; x < size; x++)
						icon.push_back(Unpremultiplied(row[x]));
				}
				cairo_surface_destroy(scaled);
			}
		}
		cairo_surface_destroy(source);
		return icon;
	}();
	return sIcon;
}

} // namespace

void SetIconProperty(Display* display, Window window, Atom property)
{
	const std::vector<uint32>& icon = IconPixels();
	// Xlib takes a 32-bit property as longs: widened a part at a time and appended, so that no
	// second copy of the whole is made.
	long part[2048];
	for (size_t at = 0; at < icon.size();) {
		size_t count = std::min(icon.size() - at, std::size(part));
		std::copy(icon.begin() + at, icon.begin() + at + count, part);
		XChangeProperty(display, window, property, XA_CARDINAL, 32,
			at == 0 ? PropModeReplace : PropModeAppend, (const unsigned char*)part, (int)count);
		at += count;
	}
}

// Connections lost to a server that went away, kept (and reachable) until the program ends.
std::vector<LostConnection>& LostConnections()
{
	static auto* sLost = new std::vector<LostConnection>;
	return *sLost;
}

// Every window of the process, in the order they were made; guarded by sXlibLock.
std::vector<X11HostWindow*>& Hosts()
{
	static auto* sHosts = new std::vector<X11HostWindow*>;
	return *sHosts;
}

void X11StartOrExit()
{
	XSetErrorHandler(IgnoreProtocolError);
	XSetIOErrorHandler(QuietIOError);
	XlibLock lock(sXlibLock);
	sQueryDisplay = XOpenDisplay(nullptr);
	if (sQueryDisplay == nullptr) {
		const char* name = getenv("DISPLAY");
		fprintf(stderr, "%s: cannot open display \"%s\"\n", ProgramName(),
			name != nullptr ? name : "");
		fflush(nullptr);
		_exit(1);
	}
	XSetIOErrorExitHandler(sQueryDisplay, QueryDisplayLost, nullptr);
	// Set here, while the kit starts: DisplayScale() itself waits for this start.
	float scale = ScaleFrom(getenv("TOVARIS_SCALE"), getenv("GDK_SCALE"), getenv("QT_SCALE_FACTOR"),
		XftDpi(sQueryDisplay));
	SetDisplayScale(scale);
	int screen = DefaultScreen(sQueryDisplay);
	sLastScreenFrame = BRect(0, 0, std::floor(DisplayWidth(sQueryDisplay, screen) / scale) - 1,
		std::floor(DisplayHeight(sQueryDisplay, screen) / scale) - 1);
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
		sLastScreenFrame = BRect(0, 0, std::floor(attributes.width / DisplayScale()) - 1,
			std::floor(attributes.height / DisplayScale()) - 1);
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
