#include "WindowPrivate.h"

#include "HostWindow.h"
#include "Pixels.h"
#include "WindowSnapshot.h"
#include "WindowState.h"

#include <AppDefs.h>
#include <OS.h>

#include <cctype>
#include <cstring>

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

bool WindowAccess::IsOffscreen()
{
	return BPrivate::IsOffscreen();
}

void WindowAccess::Pulse(BWindow* window)
{
	window->fNextPulse = 0;
	window->_TimedEvent();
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
	BMessage message(what);
	message.AddInt64("when", system_time());
	AddPointField(&message, "where", where);
	message.AddInt32("buttons", (int32)buttons);
	message.AddInt32("modifiers", (int32)modifiers);
	if (what == B_MOUSE_DOWN)
		message.AddInt32("clicks", clicks);
	return message;
}

BMessage WindowAccess::KeyMessage(const char* bytes, uint32 modifiers)
{
	BMessage message(B_KEY_DOWN);
	message.AddInt64("when", system_time());
	message.AddInt32("modifiers", (int32)modifiers);
	message.AddInt32("key", 0);
	size_t length = strlen(bytes);
	message.AddInt32("raw_char", length == 1 ? (unsigned char)tolower((unsigned char)bytes[0]) : 0);
	for (size_t i = 0; i < length; i++)
		message.AddInt8("byte", (int8)bytes[i]);
	message.AddString("bytes", bytes);
	return message;
}

} // namespace BPrivate

status_t write_window_snapshot(BWindow* window, const char* path)
{
	return BPrivate::WindowAccess::WriteSnapshot(window, path);
}
