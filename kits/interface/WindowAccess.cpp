#include "WindowPrivate.h"

#include "HostWindow.h"
#include "InputMessages.h"
#include "Pixels.h"
#include "WindowSnapshot.h"
#include "WindowState.h"

#include <AppDefs.h>
#include <OS.h>

#include <cctype>
#include <cstring>
#include <string>

namespace BPrivate {

rgb_color WindowAccess::ReadPixel(BWindow* window, BPoint where)
{
	float scale = window->fState->fCompositor.Scale();
	return ReadDevicePixel(window, Round(Round(where.x) * scale), Round(Round(where.y) * scale));
}

rgb_color WindowAccess::ReadDevicePixel(BWindow* window, int x, int y)
{
	window->_DrawPending();
	return window->fState->fCompositor.ReadDevicePixel(x, y);
}

status_t WindowAccess::WriteSnapshot(BWindow* window, const char* path)
{
	window->_DrawPending();
	return window->fState->fCompositor.WriteSnapshot(path);
}

float WindowAccess::Scale(BWindow* window)
{
	return window->fState->fCompositor.Scale();
}

unsigned long WindowAccess::NativeWindow(BWindow* window)
{
	return window->fState->fHost->NativeWindow();
}

void WindowAccess::SyncWithDisplay(BWindow* window)
{
	window->fState->fHost->Sync();
}

bool WindowAccess::IsOffscreen()
{
	return BPrivate::IsOffscreen();
}

void WindowAccess::Pulse(BWindow* window)
{
	window->_Pulse();
}

int64 WindowAccess::DrawCount(BWindow* window)
{
	return window->fState->fCompositor.DrawCount();
}

void WindowAccess::DisplayEvent(BWindow* window, BMessage* message)
{
	window->fState->HostEvent(message);
}

int64 WindowAccess::PresentCount(BWindow* window)
{
	return window->fState->fCompositor.PresentCount();
}

BMessage WindowAccess::MouseMessage(uint32 what, BPoint where, uint32 buttons, int32 clicks,
	uint32 modifiers)
{
	return BPrivate::MouseMessage(what, where, buttons, modifiers, clicks);
}

// As a key of the keyboard gives it, without a key code; a letter's raw character is the letter
// without Shift.
BMessage WindowAccess::KeyMessage(const char* bytes, uint32 modifiers)
{
	std::string raw;
	if (strlen(bytes) == 1)
		raw = std::string(1, (char)tolower((unsigned char)bytes[0]));
	return BPrivate::KeyMessage(B_KEY_DOWN, bytes, modifiers, 0, raw);
}

} // namespace BPrivate

status_t write_window_snapshot(BWindow* window, const char* path)
{
	return BPrivate::WindowAccess::WriteSnapshot(window, path);
}
