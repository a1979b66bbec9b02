// tovaris-keys [SIGNATURE]: key presses for the focused program, for 'KEYS' messages. It
// registers SIGNATURE (application/x-vnd.Tovaris-Keys unless given), chooses its way by the
// session (XTEST, uinput or the desktop's RemoteDesktop portal), and quits on B_QUIT_REQUESTED,
// SIGINT and SIGTERM. `--which` prints the way it would choose, and why.
#include "KeysBridge.h"

#include <BridgeMain.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

const char* kUsage =
	"Usage: tovaris-keys [SIGNATURE]\n"
	"       tovaris-keys --which\n"
	"Presses keys for the focused program for scripting messages sent to SIGNATURE\n"
	"(default application/x-vnd.Tovaris-Keys):\n"
	"  'KEYS' String \"keys\" TEXT   chords separated by blanks, the keys of a chord by +,\n"
	"                              each an xkb keysym name: ctrl+alt+Right XF86AudioMute\n"
	"Keys go one of three ways, chosen by the session:\n"
	"  xtest    the X server's XTEST extension (DISPLAY): under X11 every program gets\n"
	"           them; in a Wayland session only the X programs of Xwayland do\n"
	"  uinput   a keyboard of its own on the kernel's uinput device (/dev/uinput, or\n"
	"           $TOVARIS_UINPUT_DEVICE): every program gets them, if the account may\n"
	"           open the device; the udev rule KERNEL==\"uinput\", TAG+=\"uaccess\"\n"
	"           gives it to the user at the seat\n"
	"  portal   the desktop's RemoteDesktop portal on the session bus: every program\n"
	"           gets them; the desktop asks once, and the grant is kept in\n"
	"           $XDG_STATE_HOME/tovaris/keys-restore-token\n"
	"Under X11: xtest, else uinput. In a Wayland session (XDG_SESSION_TYPE=wayland or\n"
	"WAYLAND_DISPLAY set): uinput, else portal, else xtest.\n"
	"--which prints the way it would take, and why; exit status 1 when there is none.\n";

// How long --which waits for the portal to say whether it is there.
constexpr int kWhichSeconds = 6;

int Which()
{
	KeyEnvironment environment = KeyEnvironment::FromProcess();
	KeyOutputChoice choice = ChooseKeyOutput(environment);
	if (choice.tryPortal) {
		sd_bus* bus = nullptr;
		int result = sd_bus_open_user(&bus);
		if (result < 0) {
			FallBackFromPortal(&choice,
				std::string("no session bus for the RemoteDesktop portal: ") + strerror(-result));
		} else {
			// A command of its own, with no loop to keep going: it may wait for the answer.
			bool answered = false;
			bool available = false;
			std::string why;
			{
				PortalKeys portal(bus, "", 0, (bigtime_t)kWhichSeconds * 1000000);
				portal.Probe([&](bool there, const std::string& reason) {
					answered = true;
					available = there;
					why = reason;
				});
				bigtime_t deadline = system_time() + (bigtime_t)kWhichSeconds * 1000000;
				while (!answered && system_time() < deadline) {
					if (sd_bus_process(bus, nullptr) > 0)
						continue;
					// Past the deadline by now, the wait would otherwise be all but endless.
					sd_bus_wait(bus, (uint64_t)std::max<bigtime_t>(0, deadline - system_time()));
				}
				if (!answered)
					why = "no RemoteDesktop portal answered";
				if (available)
					choice.line = PortalLine(choice, portal.Version());
			}
			sd_bus_flush_close_unref(bus);
			if (!available)
				FallBackFromPortal(&choice, why);
		}
	}
	printf("%s: %s\n", KeyWayName(choice.way), choice.line.c_str());
	return choice.way == KeyWay::kNone ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc == 2 && strcmp(argv[1], "--which") == 0)
		return Which();
	return RunBridge(argc, argv, kUsage, BridgeArguments::kOptionalSignature,
		[](const char* signature) {
			KeyEnvironment environment = KeyEnvironment::FromProcess();
			return new KeysBridge(signature != nullptr ? signature : kKeysSignature,
				ChooseKeyOutput(environment), environment.tokenPath);
		});
}
