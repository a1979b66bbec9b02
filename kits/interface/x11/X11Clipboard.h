// The system clipboard as the X CLIPBOARD selection (ICCCM): text/plain served as UTF8_STRING,
// STRING and TEXT, large texts by INCR, and other programs' text read back on Lock().
//
// It has an X connection and an unmapped window of its own, served on a private looper, so it
// outlives every program window and needs nothing of the windows' connections; the connection
// handling stays in this file so that it can move onto a shared connection later.
#pragma once

#include <ClipboardBackend.h>

namespace BPrivate {

// Null when the server cannot be reached.
std::unique_ptr<ClipboardBackend> CreateX11Clipboard();
// The backend for the way the kit runs: the X selection with a display, none offscreen.
std::unique_ptr<ClipboardBackend> CreateDisplayClipboard();

} // namespace BPrivate
