// What the X11 host's windows share with the rest of the process: the lock of every Xlib call,
// the atoms each window interns, the list of windows, the connections lost, the program's icon.
#pragma once

#include <X11/Xlib.h>
#include <cairo.h>

#include <mutex>
#include <span>
#include <vector>

namespace BPrivate {

class X11HostWindow;

// Every Xlib call of the process is made under this lock: each connection belongs to one window,
// whose lock its callers hold anyway, and the lock also covers the little global state Xlib has
// (whose own thread support this version of Xlib turns on by itself).
extern std::recursive_mutex sXlibLock;
using XlibLock = std::lock_guard<std::recursive_mutex>;

const char* ProgramName();
// Says once in the process that the X server went away.
void ReportLossOnce();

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
	kNetWMState,
	kNetWMStateModal,
	kNetWMIcon,
	kAtomCount
};

inline constexpr const char* kAtomNames[kAtomCount] = {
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
	"_NET_WM_STATE",
	"_NET_WM_STATE_MODAL",
	"_NET_WM_ICON",
};

// The icon as _NET_WM_ICON wants it, in a few sizes (desktops pick the one nearest to what they
// show): width, height, then rows of non-premultiplied ARGB pixels, each item a long as Xlib
// takes 32-bit properties. Empty when the program has no icon.
std::span<const long> IconProperty();

struct LostConnection {
	Display* display;
	GC gc;
	cairo_surface_t* surface;
};

// Connections lost to a server that went away, kept (and reachable) until the program ends.
std::vector<LostConnection>& LostConnections();

// Every window of the process, in the order they were made; guarded by sXlibLock.
std::vector<X11HostWindow*>& Hosts();

} // namespace BPrivate
