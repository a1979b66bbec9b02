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
	: BApplication(signature),
	  fChoice(std::move(choice))
{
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
	fprintf(stderr, "tovaris-keys: %s\n", fChoice.line.c_str());
	if (fChoice.xtest == nullptr)
		return;
	// A display that goes away ends the bridge; with another display it would be useless.
	fDisplaySource = AddSource(fChoice.xtest->ConnectionDescriptor(), POLLIN, [this](short) {
		if (!fChoice.xtest->Pump()) {
			fprintf(stderr, "tovaris-keys: the X server closed the connection\n");
			RemoveSource(fDisplaySource);
			fDisplaySource = -1;
			PostMessage(B_QUIT_REQUESTED);
		}
	});
}

BHandler* KeysBridge::ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier,
	int32 what, const char* property)
{
	message->PopSpecifier();
	return this;
}

status_t KeysBridge::GetSupportedSuites(BMessage* data)
{
	if (data == nullptr)
		return B_BAD_VALUE;
	data->AddString("suites", kSuite);
	return BApplication::GetSupportedSuites(data);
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

void KeysBridge::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case B_GET_SUPPORTED_SUITES: {
			BMessage reply(B_REPLY);
			GetSupportedSuites(&reply);
			message->SendReply(&reply);
			return;
		}
		case kKeysCode: {
			std::string error;
			if (_Send(*message, &error) != B_OK) {
				fprintf(stderr, "tovaris-keys: %s\n", error.c_str());
				if (message->IsSourceWaiting()) {
					BMessage reply((uint32)B_ERROR);
					reply.AddString("error", error.c_str());
					message->SendReply(&reply);
				}
				return;
			}
			if (message->IsSourceWaiting()) {
				BMessage reply(B_REPLY);
				reply.AddInt32("error", B_OK);
				message->SendReply(&reply);
			}
			return;
		}
		default:
			if (message->IsSourceWaiting()) {
				BMessage reply(B_MESSAGE_NOT_UNDERSTOOD);
				reply.AddString("error", "a message this bridge does not understand");
				message->SendReply(&reply);
			}
			BApplication::MessageReceived(message);
	}
}
