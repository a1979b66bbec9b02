// tovaris-keys's application: 'KEYS' messages in, key presses for the focused program out.
#pragma once

#include "KeyOutput.h"
#include "XTestOutput.h"

#include <BridgeApplication.h>

#include <memory>
#include <string>

constexpr const char* kKeysSignature = "application/x-vnd.Tovaris-Keys";
constexpr uint32 kKeysCode = 'KEYS';

// The way keys can be sent here: XTEST when `display` is set and works, else uinput at
// `uinputPath`. `line` says which and why, or why neither (then `output` is null).
struct KeyOutputChoice {
	std::unique_ptr<KeyOutput> output;
	// The same object as `output` when it is the X server's, for its connection.
	XTestOutput* xtest = nullptr;
	std::string line;
};
KeyOutputChoice ChooseKeyOutput(const char* display, const char* uinputPath);

class KeysBridge : public BridgeApplication {
public:
	// `choice.output` may be null: every message is then answered with `choice.line`.
	KeysBridge(const char* signature, KeyOutputChoice choice);
	~KeysBridge() override;

	void ReadyToRun() override;

private:
	// Specifiers name nothing here: the keys go to whatever has the focus.
	void _Keys(BMessage* message);
	status_t _Send(const BMessage& message, std::string* error);

	KeyOutputChoice fChoice;
	int32 fDisplaySource = -1;
};
