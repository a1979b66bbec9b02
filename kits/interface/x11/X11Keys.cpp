#include "X11Keys.h"

#include "X11Text.h"

#include <InterfaceDefs.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

namespace BPrivate {

uint32 ModifiersOf(unsigned int state)
{
	uint32 modifiers = 0;
	if (state & ShiftMask)
		modifiers |= B_SHIFT_KEY;
	if (state & ControlMask)
		modifiers |= B_CONTROL_KEY;
	if (state & Mod1Mask)
		modifiers |= B_COMMAND_KEY;
	if (state & Mod4Mask)
		modifiers |= B_OPTION_KEY;
	if (state & LockMask)
		modifiers |= B_CAPS_LOCK;
	if (state & Mod2Mask)
		modifiers |= B_NUM_LOCK;
	return modifiers;
}

uint32 ButtonsOf(unsigned int state)
{
	uint32 buttons = 0;
	if (state & Button1Mask)
		buttons |= B_PRIMARY_MOUSE_BUTTON;
	if (state & Button3Mask)
		buttons |= B_SECONDARY_MOUSE_BUTTON;
	if (state & Button2Mask)
		buttons |= B_TERTIARY_MOUSE_BUTTON;
	return buttons;
}

uint32 ButtonBit(unsigned int button)
{
	switch (button) {
		case Button1:
			return B_PRIMARY_MOUSE_BUTTON;
		case Button3:
			return B_SECONDARY_MOUSE_BUTTON;
		case Button2:
			return B_TERTIARY_MOUSE_BUTTON;
	}
	return 0;
}

std::string BytesForKey(KeySym keysym, const char* latin1, int latin1Length)
{
	switch (keysym) {
		case XK_Return:
		case XK_KP_Enter:
			return std::string(1, (char)B_ENTER);
		case XK_Tab:
		case XK_ISO_Left_Tab:
			return std::string(1, (char)B_TAB);
		case XK_BackSpace:
			return std::string(1, (char)B_BACKSPACE);
		case XK_Escape:
			return std::string(1, (char)B_ESCAPE);
		case XK_Left:
		case XK_KP_Left:
			return std::string(1, (char)B_LEFT_ARROW);
		case XK_Right:
		case XK_KP_Right:
			return std::string(1, (char)B_RIGHT_ARROW);
		case XK_Up:
		case XK_KP_Up:
			return std::string(1, (char)B_UP_ARROW);
		case XK_Down:
		case XK_KP_Down:
			return std::string(1, (char)B_DOWN_ARROW);
		case XK_Home:
		case XK_KP_Home:
			return std::string(1, (char)B_HOME);
		case XK_End:
		case XK_KP_End:
			return std::string(1, (char)B_END);
		case XK_Prior:
		case XK_KP_Prior:
			return std::string(1, (char)B_PAGE_UP);
		case XK_Next:
		case XK_KP_Next:
			return std::string(1, (char)B_PAGE_DOWN);
		case XK_Insert:
		case XK_KP_Insert:
			return std::string(1, (char)B_INSERT);
		case XK_Delete:
		case XK_KP_Delete:
			return std::string(1, (char)B_DELETE);
	}
	if (keysym >= XK_F1 && keysym <= XK_F35)
		return std::string(1, (char)B_FUNCTION_KEY);
	if (IsModifierKey(keysym))
		return std::string();
	std::string bytes;
	// Control held makes XLookupString give a control code, which the keysym does not say.
	bool control = latin1Length == 1 && (unsigned char)latin1[0] < 0x20;
	// XLookupString knows only Latin-1; the keysym's own character covers every layout
	// (Cyrillic, Greek, ... keysyms included).
	uint32 code = control ? 0 : xkb_keysym_to_utf32((xkb_keysym_t)keysym);
	if (code != 0) {
		AppendUTF8(&bytes, code);
		return bytes;
	}
	for (int i = 0; i < latin1Length; i++)
		AppendUTF8(&bytes, (unsigned char)latin1[i]);
	return bytes;
}

} // namespace BPrivate
