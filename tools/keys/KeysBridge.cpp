#include "KeysBridge.h"

#include "UinputOutput.h"

#include <AppDefs.h>
#include <Errors.h>
#include <FindDirectory.h>
#include <Path.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>

namespace {

constexpr const char* kSuite = "suite/vnd.Tovaris-Keys";
// Time for the display server to take the new keyboard up, for a bridge that auto-launch has
// just started for the message it is about to get.
constexpr bigtime_t kUinputSettleTime = 300000;
// After the user said no, the next keys within this time are refused without a new dialog.
constexpr bigtime_t kPortalRetryDelay = 10000000;
// A portal that does not answer a call in this time is taken as absent or failed.
constexpr bigtime_t kPortalCallTimeout = 5000000;
// More keys than this waiting for the desktop's dialog are refused, not piled up.
constexpr size_t kMaxWaiting = 64;

std::string Variable(const char* name)
{
	const char* value = getenv(name);
	return value != nullptr ? value : "";
}

std::unique_ptr<XTestOutput> OpenXTest(const KeyEnvironment& environment, std::string* whyNot)
{
	if (environment.display.empty()) {
		*whyNot = "DISPLAY is not set";
		return nullptr;
	}
	return XTestOutput::Open(environment.display.c_str(), whyNot);
}

std::unique_ptr<KeyOutput> OpenUinput(const KeyEnvironment& environment, std::string* whyNot)
{
	std::unique_ptr<KeyboardLayout> layout = KeyboardLayout::Load(nullptr, nullptr, whyNot);
	std::unique_ptr<EventSink> sink;
	if (layout != nullptr)
		sink = OpenUinputSink(environment.uinputPath.c_str(), *layout, whyNot);
	if (sink == nullptr)
		return nullptr;
	return std::make_unique<UinputOutput>(std::move(layout), std::move(sink),
		"the kernel's uinput device " + environment.uinputPath, kUinputSettleTime);
}

std::string UinputAdvice(const KeyEnvironment& environment)
{
	return " (the README tells how to be given " + environment.uinputPath + ")";
}

} // namespace

KeyEnvironment KeyEnvironment::FromProcess()
{
	KeyEnvironment environment;
	environment.display = Variable("DISPLAY");
	environment.sessionType = Variable("XDG_SESSION_TYPE");
	environment.waylandDisplay = Variable("WAYLAND_DISPLAY");
	if (std::string uinput = Variable("TOVARIS_UINPUT_DEVICE"); !uinput.empty())
		environment.uinputPath = uinput;
	BPath state;
	if (find_directory(B_USER_VAR_DIRECTORY, &state) == B_OK)
		environment.tokenPath = std::string(state.Path()) + "/tovaris/keys-restore-token";
	return environment;
}

bool KeyEnvironment::IsWayland() const
{
	return sessionType == "wayland" || !waylandDisplay.empty();
}

const char* KeyWayName(KeyWay way)
{
	switch (way) {
		case KeyWay::kXTest:
			return "xtest";
		case KeyWay::kUinput:
			return "uinput";
		case KeyWay::kPortal:
			return "portal";
		case KeyWay::kNone:
			break;
	}
	return "none";
}

KeyOutputChoice ChooseKeyOutput(const KeyEnvironment& environment)
{
	KeyOutputChoice choice;
	if (environment.IsWayland()) {
		// XTEST reaches only Xwayland's programs here: the ways that reach every window first.
		choice.output = OpenUinput(environment, &choice.whyNotUinput);
		if (choice.output != nullptr) {
			choice.way = KeyWay::kUinput;
			choice.line = "sending keys through " + choice.output->Description()
				+ " (a Wayland session)";
			return choice;
		}
		std::unique_ptr<XTestOutput> xtest = OpenXTest(environment, &choice.whyNotX);
		choice.xtest = xtest.get();
		choice.output = std::move(xtest);
		choice.tryPortal = true;
		choice.way = KeyWay::kPortal;
		choice.line = PortalLine(choice, 0);
		return choice;
	}

	std::unique_ptr<XTestOutput> xtest = OpenXTest(environment, &choice.whyNotX);
	if (xtest != nullptr) {
		choice.xtest = xtest.get();
		choice.output = std::move(xtest);
		choice.way = KeyWay::kXTest;
		choice.line = "sending keys through " + choice.output->Description() + " (DISPLAY is set)";
		return choice;
	}
	choice.output = OpenUinput(environment, &choice.whyNotUinput);
	if (choice.output == nullptr) {
		choice.line = "cannot send keys: " + choice.whyNotX + ", and " + choice.whyNotUinput
			+ UinputAdvice(environment);
		return choice;
	}
	choice.way = KeyWay::kUinput;
	choice.line = "sending keys through " + choice.output->Description() + " (" + choice.whyNotX
		+ ")";
	return choice;
}

std::string PortalLine(const KeyOutputChoice& choice, uint32 version)
{
	std::string portal = "the desktop's RemoteDesktop portal";
	if (version > 0)
		portal += " (version " + std::to_string(version) + ")";
	return "sending keys through " + portal + ", which asks once (a Wayland session, and "
		+ choice.whyNotUinput + ")";
}

void FallBackFromPortal(KeyOutputChoice* choice, const std::string& why)
{
	choice->tryPortal = false;
	if (choice->output == nullptr) {
		choice->way = KeyWay::kNone;
		choice->line = "cannot send keys in this Wayland session: " + choice->whyNotUinput + ", "
			+ why + ", and " + choice->whyNotX
			+ " (the README tells how to be given the uinput device)";
		return;
	}
	choice->way = KeyWay::kXTest;
	choice->onlyXPrograms = true;
	choice->line = "sending keys through " + choice->output->Description()
		+ ": only X programs get them (a Wayland session, " + choice->whyNotUinput + ", and " + why
		+ ")";
}

KeysBridge::KeysBridge(const char* signature, KeyOutputChoice choice, std::string tokenPath)
	: BridgeApplication(signature, "tovaris-keys", kSuite),
	  fChoice(std::move(choice)),
	  fTokenPath(std::move(tokenPath))
{
	AddVerb(kKeysCode, [this](BMessage* message) { _Keys(message); });
}

KeysBridge::~KeysBridge()
{
	// The session ends with the bridge; what still waits is answered first.
	fPortal.reset();
	for (Waiting& waiting : fWaiting)
		ReplyError(waiting.message.get(), "tovaris-keys is quitting");
	fWaiting.clear();
	if (fBus != nullptr)
		StopServing(fBus.get());
	fBus.reset();
	if (Lock()) {
		_StopWatchingDisplay();
		Unlock();
	}
}

status_t KeysBridge::Connect()
{
	if (!fChoice.tryPortal)
		return B_OK;
	sd_bus* bus = nullptr;
	int result = sd_bus_open_user(&bus);
	if (result < 0) {
		FallBackFromPortal(&fChoice,
			std::string("no session bus for the RemoteDesktop portal: ") + strerror(-result));
		return B_OK;
	}
	fBus = std::make_unique<BusSource>(bus, [this](const std::string& reason) {
		fprintf(stderr, "%s: the session bus closed: %s\n", Program(), reason.c_str());
		PostMessage(B_QUIT_REQUESTED);
	});
	if (fBus->Attach(this) != B_OK) {
		fBus.reset();
		FallBackFromPortal(&fChoice, "cannot serve the session bus");
		return B_OK;
	}
	Serve(fBus.get(), [bus = fBus.get()] { bus->BeforeWait(); });
	fPortal = std::make_unique<PortalKeys>(fBus->Bus(), fTokenPath, kPortalRetryDelay,
		kPortalCallTimeout);
	fProbing = true;
	fPortal->Probe([this](bool available, const std::string& why) { _Probed(available, why); });
	return B_OK;
}

void KeysBridge::ReadyToRun()
{
	// With the portal still being asked, its answer decides the line.
	if (!fProbing && !fLineSaid)
		fprintf(stderr, "%s: %s\n", Program(), fChoice.line.c_str());
	fLineSaid = !fProbing;
	_WatchDisplay();
}

void KeysBridge::_WatchDisplay()
{
	if (fChoice.xtest == nullptr || fDisplaySource >= 0)
		return;
	// A display that goes away ends the bridge; with another display it would be useless.
	fDisplaySource = AddSource(fChoice.xtest->ConnectionDescriptor(), POLLIN, [this](short) {
		if (!fChoice.xtest->Pump()) {
			fprintf(stderr, "%s: the X server closed the connection\n", Program());
			_StopWatchingDisplay();
			PostMessage(B_QUIT_REQUESTED);
		}
	});
	if (fDisplaySource < 0) {
		fprintf(stderr, "%s: cannot watch the X connection (%s)\n", Program(),
			strerror_status(fDisplaySource));
	}
}

void KeysBridge::_StopWatchingDisplay()
{
	if (fDisplaySource >= 0)
		RemoveSource(fDisplaySource);
	fDisplaySource = -1;
}

void KeysBridge::_Probed(bool available, const std::string& why)
{
	fProbing = false;
	if (available) {
		fUsePortal = true;
		// The X connection was only kept in case the portal was missing.
		_StopWatchingDisplay();
		fChoice.xtest = nullptr;
		fChoice.output.reset();
		fChoice.line = PortalLine(fChoice, fPortal->Version());
	} else
		FallBackFromPortal(&fChoice, why);
	fprintf(stderr, "%s: %s\n", Program(), fChoice.line.c_str());
	fLineSaid = true;
	std::deque<Waiting> waiting;
	waiting.swap(fWaiting);
	for (Waiting& each : waiting) {
		if (fUsePortal)
			_SendThroughPortal(std::move(each.message), std::move(each.chords));
		else
			_SendNow(each.message.get(), each.chords);
	}
}

void KeysBridge::_Keys(BMessage* message)
{
	const char* text = nullptr;
	if (message->FindString("keys", &text) != B_OK) {
		ReplyError(message, "'KEYS' needs a String \"keys\"");
		return;
	}
	std::vector<KeyChord> chords;
	std::string error;
	if (ParseKeyString(text, &chords, &error) != B_OK) {
		ReplyError(message, error);
		return;
	}
	if (fProbing) {
		if (fWaiting.size() >= kMaxWaiting) {
			ReplyError(message, "too many keys wait for the desktop's portal to answer");
			return;
		}
		fWaiting.push_back(Waiting{std::unique_ptr<BMessage>(DetachCurrentMessage()), chords});
		return;
	}
	if (fUsePortal) {
		_SendThroughPortal(std::unique_ptr<BMessage>(DetachCurrentMessage()), std::move(chords));
		return;
	}
	_SendNow(message, chords);
}

void KeysBridge::_SendNow(BMessage* message, const std::vector<KeyChord>& chords)
{
	if (fChoice.output == nullptr) {
		ReplyError(message, fChoice.line);
		return;
	}
	std::string error;
	for (const KeyChord& chord : chords) {
		if (fChoice.output->SendChord(chord, &error) != B_OK) {
			ReplyError(message, error);
			return;
		}
	}
	BMessage reply(B_REPLY);
	reply.AddInt32("error", B_OK);
	if (fChoice.onlyXPrograms)
		reply.AddString("warning", kOnlyXProgramsWarning);
	ReplyDone(message, &reply);
}

void KeysBridge::_SendThroughPortal(std::unique_ptr<BMessage> message, std::vector<KeyChord> chords)
{
	// Held until the portal answers; shared, as the hook is copied.
	std::shared_ptr<BMessage> held(message.release());
	fPortal->Send(std::move(chords), [this, held](status_t status, const std::string& error) {
		if (status != B_OK) {
			ReplyError(held.get(), error);
			return;
		}
		BMessage reply(B_REPLY);
		reply.AddInt32("error", B_OK);
		ReplyDone(held.get(), &reply);
	});
}
