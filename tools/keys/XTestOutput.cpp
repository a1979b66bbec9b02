#include "XTestOutput.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// A request the server refused (a key code out of range, say) is logged, never fatal.
int LogError(Display* display, XErrorEvent* event)
{
	char text[128];
	XGetErrorText(display, event->error_code, text, sizeof(text));
	fprintf(stderr, "tovaris-keys: the X server refused a request: %s\n", text);
	return 0;
}

struct Press {
	KeyCode code;
	bool withShift;
};

} // namespace

std::unique_ptr<XTestOutput> XTestOutput::Open(const char* displayName, std::string* error)
{
	Display* display = XOpenDisplay(displayName);
	if (display == nullptr) {
		*error = std::string("cannot open the display ") + (displayName ? displayName : "");
		return nullptr;
	}
	int event, errorBase, major, minor;
	if (!XTestQueryExtension(display, &event, &errorBase, &major, &minor)) {
		XCloseDisplay(display);
		*error = std::string("the X server of ") + displayName + " has no XTEST extension";
		return nullptr;
	}
	XSetErrorHandler(LogError);
	auto output = std::unique_ptr<XTestOutput>(new XTestOutput(display, displayName));
	// A lost server is noted, not the end of the program as Xlib would have it: the bridge
	// ends in its own way, its socket removed.
	XSetIOErrorHandler([](Display*) { return 0; });
	XSetIOErrorExitHandler(
		display, [](Display*, void* data) { ((XTestOutput*)data)->fLost = true; }, output.get());
	return output;
}

XTestOutput::~XTestOutput()
{
	XCloseDisplay(fDisplay);
}

std::string XTestOutput::Description() const
{
	return "the X server's XTEST extension on " + fName;
}

int XTestOutput::ConnectionDescriptor() const
{
	return ConnectionNumber(fDisplay);
}

bool XTestOutput::Pump()
{
	while (!fLost && XPending(fDisplay) > 0) {
		XEvent event;
		XNextEvent(fDisplay, &event);
	}
	return !fLost;
}

status_t XTestOutput::SendChord(const KeyChord& chord, std::string* error)
{
	if (fLost) {
		*error = "the X server closed the connection";
		return B_ERROR;
	}
	std::vector<Press> presses;
	bool chordHasShift = false;
	for (xkb_keysym_t keysym : chord)
		chordHasShift |= keysym == XK_Shift_L || keysym == XK_Shift_R;
	for (xkb_keysym_t keysym : chord) {
		KeyCode code = XKeysymToKeycode(fDisplay, keysym);
		if (code == 0) {
			*error = "no key of this keyboard gives " + KeysymName(keysym);
			return B_NAME_NOT_FOUND;
		}
		// A symbol on the shifted level ("exclam", "A") needs Shift held, unless the chord
		// holds it already.
		bool shifted = XkbKeycodeToKeysym(fDisplay, code, 0, 0) != keysym
			&& XkbKeycodeToKeysym(fDisplay, code, 0, 1) == keysym;
		presses.push_back(Press{code, shifted && !chordHasShift});
	}
	KeyCode shift = XKeysymToKeycode(fDisplay, XK_Shift_L);
	for (const Press& press : presses) {
		if (press.withShift)
			XTestFakeKeyEvent(fDisplay, shift, True, CurrentTime);
		XTestFakeKeyEvent(fDisplay, press.code, True, CurrentTime);
	}
	for (auto press = presses.rbegin(); press != presses.rend(); ++press) {
		XTestFakeKeyEvent(fDisplay, press->code, False, CurrentTime);
		if (press->withShift)
			XTestFakeKeyEvent(fDisplay, shift, False, CurrentTime);
	}
	// Delivered before the reply says so.
	XSync(fDisplay, False);
	if (fLost) {
		*error = "the X server closed the connection";
		return B_ERROR;
	}
	return B_OK;
}
