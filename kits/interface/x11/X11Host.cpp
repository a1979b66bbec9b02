#include "X11Host.h"

#include "X11HostState.h"
#include "X11HostWindow.h"

#include "../private/DisplayScale.h"

#include <SupportDefs.h>

#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <cairo.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The program's icon linked into the executable, as the platform keeps an application's icon
// among its resources (see tovaris_embed_icon), already in the form of the property; a program
// without one leaves them undefined.
extern "C" {
extern const long gApplicationIcon[] __attribute__((weak));
extern const size_t gApplicationIconLength __attribute__((weak));
}

namespace BPrivate {

std::span<const long> IconProperty()
{
	if (&gApplicationIconLength == nullptr || gApplicationIcon == nullptr)
		return {};
	return std::span<const long>(gApplicationIcon, gApplicationIconLength);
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
