// Pictures of a window's contents, for tools that show or check the user interface. Not a part of
// the platform's API: it has no equivalent there short of a bitmap and a translator.
#pragma once

#include <SupportDefs.h>

class BWindow;

// Draws what is pending and writes the window's contents as a PNG file. Needs the window locked.
status_t write_window_snapshot(BWindow* window, const char* path);
