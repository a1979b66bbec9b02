// tovaris-volume [SIGNATURE]: the sound server's volume and mute for scripting messages. It
// registers SIGNATURE (application/x-vnd.Tovaris-Volume unless given), talks to the desktop's
// PulseAudio or PipeWire pulse server, and quits on B_QUIT_REQUESTED, SIGINT and SIGTERM.
#include "VolumeBridge.h"

#include <BridgeMain.h>

namespace {

const char* kUsage =
	"Usage: tovaris-volume [SIGNATURE]\n"
	"Changes the sound server's volume for scripting messages sent to SIGNATURE\n"
	"(default application/x-vnd.Tovaris-Volume):\n"
	"  'BSET' {\"Volume\"} Int32 \"data\" N    step the volume by N percent (0..100 %,\n"
	"                                       up to 150 % with Bool \"boost\" true)\n"
	"  'BSET' {\"Muted\"} Bool \"data\"        mute or unmute\n"
	"  'MUTE'                               toggle mute\n"
	"  'BGET' {\"Volume\"} or {\"Muted\"}      answer with \"result\"\n"
	"  specifier {\"Sink\", NAME}             another output; {\"Source\"} the default input\n";

} // namespace

int main(int argc, char** argv)
{
	return RunBridge(argc, argv, kUsage, BridgeArguments::kOptionalSignature,
		[](const char* signature) {
			return new VolumeBridge(signature != nullptr ? signature : kVolumeSignature);
		});
}
