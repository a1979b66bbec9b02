// tovaris-keys [SIGNATURE]: key presses for the focused program, for 'KEYS' messages. It
// registers SIGNATURE (application/x-vnd.Tovaris-Keys unless given), sends through XTEST when
// DISPLAY is set and through /dev/uinput (or $TOVARIS_UINPUT_DEVICE) otherwise, and quits on
// B_QUIT_REQUESTED, SIGINT and SIGTERM.
#include "KeysBridge.h"

#include <BridgeMain.h>

#include <cstdlib>

namespace {

const char* kUsage =
	"Usage: tovaris-keys [SIGNATURE]\n"
	"Presses keys for the focused program for scripting messages sent to SIGNATURE\n"
	"(default application/x-vnd.Tovaris-Keys):\n"
	"  'KEYS' String \"keys\" TEXT   chords separated by blanks, the keys of a chord by +,\n"
	"                              each an xkb keysym name: ctrl+alt+Right XF86AudioMute\n"
	"Keys go through the X server's XTEST extension when DISPLAY is set, otherwise\n"
	"through the kernel's uinput device (/dev/uinput, or $TOVARIS_UINPUT_DEVICE).\n";

} // namespace

int main(int argc, char** argv)
{
	return RunBridge(argc, argv, kUsage, BridgeArguments::kOptionalSignature,
		[](const char* signature) {
			const char* uinput = getenv("TOVARIS_UINPUT_DEVICE");
			KeyOutputChoice choice = ChooseKeyOutput(getenv("DISPLAY"),
				uinput != nullptr && uinput[0] ? uinput : "/dev/uinput");
			return new KeysBridge(signature != nullptr ? signature : kKeysSignature,
				std::move(choice));
		});
}
