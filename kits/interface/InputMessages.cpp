#include "InputMessages.h"

#include "HostWindow.h"

#include <AppDefs.h>
#include <OS.h>

namespace BPrivate {

BMessage MouseMessage(uint32 what, BPoint where, uint32 buttons, uint32 modifiers, int32 clicks,
	bool exited)
{
	BMessage message(what);
	message.AddInt64("when", system_time());
	AddPointField(&message, "where", where);
	message.AddInt32("modifiers", (int32)modifiers);
	message.AddInt32("buttons", (int32)buttons);
	if (what == B_MOUSE_DOWN)
		message.AddInt32("clicks", clicks);
	if (exited)
		message.AddBool("be:window_exited", true);
	return message;
}

BMessage WheelMessage(BPoint where, float deltaX, float deltaY)
{
	BMessage message(B_MOUSE_WHEEL_CHANGED);
	message.AddInt64("when", system_time());
	message.AddFloat("be:wheel_delta_x", deltaX);
	message.AddFloat("be:wheel_delta_y", deltaY);
	AddPointField(&message, "where", where);
	return message;
}

BMessage KeyMessage(uint32 what, const std::string& bytes, uint32 modifiers, int32 key,
	const std::string& rawBytes)
{
	BMessage message(what);
	message.AddInt64("when", system_time());
	message.AddInt32("modifiers", (int32)modifiers);
	message.AddInt32("key", key);
	message.AddInt32("raw_char", rawBytes.size() == 1 ? (unsigned char)rawBytes[0] : 0);
	for (char byte : bytes)
		message.AddInt8("byte", (int8)byte);
	message.AddString("bytes", bytes.c_str());
	return message;
}

} // namespace BPrivate
