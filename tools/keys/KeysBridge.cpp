#include "KeysBridge.h"

#include "UinputOutput.h"

#include <AppDefs.h>

#include <cstdio>
#include <poll.h>

namespace {

constexpr const char* kSuite = "suite/vnd.Tovaris-Keys";
// Time for the display server to take the new keyboard up, for a bridge that auto-launch has
// just started for the message it is about to get.
constexpr bigtime_t kUinputSettleTime = 300000;

} // namespace

KeyOutputChoice ChooseKeyOutput(const char* display, const char* uinputPath)
{
	KeyOutputChoice choice;
	std::string whyNotX;
	if (display != nullptr && display[0] != '\0') {
		std::string error;
		std::unique_ptr<XTestOutput> xtest = XTestOutput::Open(display, &error);
		if (xtest != nullptr) {
			choice.xtest = xtest.get();
			choice.output = std::move(xtest);
			choice.line = "sending keys through " + choice.output->Description()
				+ " (DISPLAY is set)";
			return choice;
		}
		whyNotX = error;
	} else {
		whyNotX = "DISPLAY is not set";
	}

	std::string error;
	std::unique_ptr<KeyboardLayout> layout = KeyboardLayout::Load(nullptr, nullptr, &error);
	std::unique_ptr<EventSink> sink;
	if (layout != nullptr)
		sink = OpenUinputSink(uinputPath, *layout, &error);
	if (sink == nullptr) {
		choice.line = "cannot send keys: " + whyNotX + ", and " + error
			+ " (the README tells how to be given " + uinputPath + ")";
		return choice;
	}
	choice.output = std::make_unique<UinputOutput>(std::move(layout), std::move(sink),
		std::string("the kernel's uinput device ") + uinputPath, kUinputSettleTime);
	choice.line = "sending keys through " + choice.output->Description() + " (" + whyNotX + ")";
	return choice;
}

KeysBridge::KeysBridge(const char* signature, KeyOutputChoice choice)
	: BridgeApplication(signature, "tovaris-keys", kSuite),
	  fChoice(std::move(choice))
{
	AddVerb(kKeysCode, [this](BMessage* message) { _Keys(message); });
}

KeysBridge::~KeysBridge()
{
	if (fDisplaySource >= 0 && Lock()) {
		RemoveSource(fDisplaySource);
		Unlock();
	}
}

void KeysBridge::ReadyToRun()
{
	fprintf(stderr, "%s: %s\n", Program(), fChoice.line.c_str());
	if (fChoice.xtest == nullptr)
		return;
	// A display that goes away ends the bridge; with another display it would be useless.
	fDisplaySource = AddSource(fChoice.xtest->ConnectionDescriptor(), POLLIN, [this](short) {
		if (!fChoice.xtest->Pump()) {
			fprintf(stderr, "%s: the X server closed the connection\n", Program());
			RemoveSource(fDisplaySource);
			fDisplaySource = -1;
			PostMessage(B_QUIT_REQUESTED);
		}
	});
}

status_t KeysBridge::_Send(const BMessage& message, std::string* error)
{
	const char* text = nullptr;
	if (message.FindString("keys", &text) != B_OK) {
		*error = "'KEYS' needs a String \"keys\"";
		return B_BAD_VALUE;
	}
	std::vector<KeyChord> chords;
	if (ParseKeyString(text, &chords, error) != B_OK)
		return B_BAD_VALUE;
	if (fChoice.output == nullptr) {
		*error = fChoice.line;
		return B_UNSUPPORTED;
	}
	for (const KeyChord& chord : chords) {
		status_t status = fChoice.output->SendChord(chord, error);
		if (status != B_OK)
			return status;
	}
	return B_OK;
}

void KeysBridge::_Keys(BMessage* message)
{
	std::string error;
	if (_Send(*message, &error) != B_OK) {
		ReplyError(message, error);
		return;
	}
	BMessage reply(B_REPLY);
	reply.AddInt32("error", B_OK);
	ReplyDone(message, &reply);
}
