// tovaris-keys's application: 'KEYS' messages in, key presses for the focused program out.
#pragma once

#include "KeyOutput.h"
#include "PortalKeys.h"
#include "XTestOutput.h"

#include <BridgeApplication.h>
#include <BusSource.h>

#include <deque>
#include <memory>
#include <string>

constexpr const char* kKeysSignature = "application/x-vnd.Tovaris-Keys";
constexpr uint32 kKeysCode = 'KEYS';

// What decides the way keys go: the session's variables and the device's path.
struct KeyEnvironment {
	std::string display;
	std::string sessionType;
	std::string waylandDisplay;
	std::string uinputPath = "/dev/uinput";
	// Where the portal's restore token is kept; empty: nowhere.
	std::string tokenPath;

	// From DISPLAY, XDG_SESSION_TYPE, WAYLAND_DISPLAY, TOVARIS_UINPUT_DEVICE and
	// XDG_STATE_HOME.
	static KeyEnvironment FromProcess();
	// XDG_SESSION_TYPE=wayland, or WAYLAND_DISPLAY set.
	bool IsWayland() const;
};

// The ways keys can be sent, as --which names them.
enum class KeyWay { kNone, kXTest, kUinput, kPortal };
const char* KeyWayName(KeyWay way);

// The way keys are sent. Under X11: XTEST when the display works, else uinput. In a Wayland
// session: uinput when the account may open it, else the desktop's RemoteDesktop portal
// (`tryPortal`; whether it is there is learnt on the bus), else XTEST, which reaches only the
// programs of Xwayland. `line` says which and why, or why none (then `output` is null).
struct KeyOutputChoice {
	std::unique_ptr<KeyOutput> output;
	// The same object as `output` when it is the X server's, for its connection.
	XTestOutput* xtest = nullptr;
	KeyWay way = KeyWay::kNone;
	std::string line;
	bool tryPortal = false;
	// XTEST in a Wayland session: the replies say that only X programs get the keys.
	bool onlyXPrograms = false;
	// Why neither uinput nor the portal, for the line once the portal is found missing.
	std::string whyNotUinput;
	std::string whyNotX;
};
KeyOutputChoice ChooseKeyOutput(const KeyEnvironment& environment);

// The line for keys through the portal of `version` (0: not known yet).
std::string PortalLine(const KeyOutputChoice& choice, uint32 version);

// With the portal found missing (`why`): what remains of `choice`, its line and way set.
void FallBackFromPortal(KeyOutputChoice* choice, const std::string& why);

// In a Wayland session, the B_REPLY's String "warning" when the keys went through XTEST.
constexpr const char* kOnlyXProgramsWarning =
	"only X programs get these keys: this Wayland session lets tovaris-keys use neither uinput "
	"nor the RemoteDesktop portal";

class KeysBridge : public BridgeApplication {
public:
	// `choice.output` may be null: every message is then answered with `choice.line`.
	// `tokenPath` is where the portal's restore token is kept.
	KeysBridge(const char* signature, KeyOutputChoice choice, std::string tokenPath);
	~KeysBridge() override;

	// In a Wayland session without uinput: the session bus, and the portal asked whether it
	// is there.
	status_t Connect() override;
	void ReadyToRun() override;

private:
	struct Waiting {
		std::unique_ptr<BMessage> message;
		std::vector<KeyChord> chords;
	};

	void _Keys(BMessage* message);
	// Through XTEST or uinput, at once.
	void _SendNow(BMessage* message, const std::vector<KeyChord>& chords);
	void _SendThroughPortal(std::unique_ptr<BMessage> message, std::vector<KeyChord> chords);
	void _Probed(bool available, const std::string& why);
	void _WatchDisplay();
	void _StopWatchingDisplay();

	KeyOutputChoice fChoice;
	std::string fTokenPath;
	int32 fDisplaySource = -1;
	std::unique_ptr<BusSource> fBus;
	std::unique_ptr<PortalKeys> fPortal;
	// True while the portal is asked whether it is there; keys wait meanwhile.
	bool fProbing = false;
	bool fUsePortal = false;
	// The way has been said on standard error.
	bool fLineSaid = false;
	std::deque<Waiting> fWaiting;
};
