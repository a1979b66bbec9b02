// The X11 side of the display backend. Each window has a connection of its own, so that its one
// thread can poll it beside the message queue; a further connection answers screen queries.
#pragma once

#include "../private/HostWindow.h"

namespace BPrivate {

// Prepares Xlib for threads and for a server that goes away, and checks that the display named
// by DISPLAY answers. When it does not, says so and ends the program, as X programs do.
void X11StartOrExit();
BRect X11ScreenFrame();
// Null when the server cannot be reached any more.
std::unique_ptr<HostWindow> CreateX11HostWindow(HostListener* listener,
	const HostWindowSetup& setup);

} // namespace BPrivate
