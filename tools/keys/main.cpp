// tovaris-keys [SIGNATURE]: key presses for the focused program, for 'KEYS' messages. It
// registers SIGNATURE (application/x-vnd.Tovaris-Keys unless given), sends through XTEST when
// DISPLAY is set and through /dev/uinput (or $TOVARIS_UINPUT_DEVICE) otherwise, and quits on
// B_QUIT_REQUESTED, SIGINT and SIGTERM.
#include "KeysBridge.h"

#include <BridgeMain.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

void PrintUsage(FILE* stream)
{
	fprintf(stream,
		"Usage: tovaris-keys [SIGNATURE]\n"
		"Presses keys for the focused program for scripting messages sent to SIGNATURE\n"
		"(default %s):\n"
		"  'KEYS' String \"keys\" TEXT   chords separated by blanks, the keys of a chord by +,\n"
		"                              each an xkb keysym name: ctrl+alt+Right XF86AudioMute\n"
		"Keys go through the X server's XTEST extension when DISPLAY is set, otherwise\n"
		"through the kernel's uinput device (/dev/uinput, or $TOVARIS_UINPUT_DEVICE).\n",
		kKeysSignature);
}

} // namespace

int main(int argc, char** argv)
{
	int status = ReadSignatureArguments(argc, argv, PrintUsage);
	if (status >= 0)
		return status;
	QuitSignals quitSignals;
	const char* uinput = getenv("TOVARIS_UINPUT_DEVICE");
	KeyOutputChoice choice = ChooseKeyOutput(getenv("DISPLAY"),
		uinput != nullptr && uinput[0] ? uinput : "/dev/uinput");
	const char* signature = argc == 2 ? argv[1] : kKeysSignature;
	auto* bridge = new KeysBridge(signature, std::move(choice));
	return RunRegisteredApplication(bridge, "tovaris-keys", quitSignals);
}
