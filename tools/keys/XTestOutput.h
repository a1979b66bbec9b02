// Key presses as the X server's XTEST extension fakes them: they reach the focused window as a
// typed key would.
#pragma once

#include "KeyOutput.h"

#include <memory>

typedef struct _XDisplay Display;

class XTestOutput : public KeyOutput {
public:
	// Null with the reason in `error` when the display cannot be opened or has no XTEST.
	static std::unique_ptr<XTestOutput> Open(const char* displayName, std::string* error);
	~XTestOutput() override;

	status_t SendChord(const KeyChord& chord, std::string* error) override;
	std::string Description() const override;

	// The connection's descriptor, for the looper to notice a server that goes away.
	int ConnectionDescriptor() const;
	// Reads what the server sent; false when the connection is closed.
	bool Pump();

private:
	XTestOutput(Display* display, std::string name) : fDisplay(display), fName(std::move(name)) {}

	Display* fDisplay;
	std::string fName;
	// Set by Xlib's handler once the connection is broken; Xlib does nothing more on it then.
	bool fLost = false;
};
