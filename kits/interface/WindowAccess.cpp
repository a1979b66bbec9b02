#include "WindowPrivate.h"

#include "HostLink.h"
#include "HostWindow.h"
#include "InputMessages.h"
#include "Pixels.h"
#include "WindowSnapshot.h"

#include <AppDefs.h>
#include <OS.h>

#include <cctype>
#include <cstring>
#include <string>

namespace BPrivate {

rgb_color WindowAccess::ReadPixel(BWindow* window, BPoint where)
{
	float scale = window->fHostLink->fCompositor.Scale();
	return ReadDevicePixel(window, Round(Round(where.x) * scale), Round(Round(where.y) * scale));
}

rgb_color WindowAccess::ReadDevicePixel(BWindow* window, int x, int y)
{
	window->_DrawPending(true);
	return window->fHostLink->fCompositor.ReadDevicePixel(x, y);
}

status_t WindowAccess::WriteSnapshot(BWindow* window, const char* path)
{
	window->_DrawPending(true);
	return window->fHostLink->fCompositor.WriteSnapshot(path);
}

float WindowAccess::Scale(BWindow* window)
{
	return window->fHostLink->fCompositor.Scale();
}

unsigned long WindowAccess::NativeWindow(BWindow* window)
{
	return window->fHostLink->fHost->NativeWindow();
}

void WindowAccess::SyncWithDisplay(BWindow* window)
{
	window->fHostLink->fHost->Sync();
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
	return window->fHostLink->fCompositor.DrawCount();
}

void WindowAccess::DisplayEvent(BWindow* window, BMessage* message)
{
	window->fHostLink->HostEvent(message);
}

int64 WindowAccess::PresentCount(BWindow* window)
{
	return window->fHostLink->fCompositor.PresentCount();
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
