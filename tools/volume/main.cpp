// tovaris-volume [SIGNATURE]: the sound server's volume and mute for scripting messages. It
// registers SIGNATURE (application/x-vnd.Tovaris-Volume unless given), talks to the desktop's
// PulseAudio or PipeWire pulse server, and quits on B_QUIT_REQUESTED, SIGINT and SIGTERM.
#include "VolumeBridge.h"

#include <BridgeMain.h>

#include <csignal>
#include <cstdio>

namespace {

void PrintUsage(FILE* stream)
{
	fprintf(stream,
		"Usage: tovaris-volume [SIGNATURE]\n"
		"Changes the sound server's volume for scripting messages sent to SIGNATURE\n"
		"(default %s):\n"
		"  'BSET' {\"Volume\"} Int32 \"data\" N    step the volume by N percent (0..100 %%,\n"
		"                                       up to 150 %% with Bool \"boost\" true)\n"
		"  'BSET' {\"Muted\"} Bool \"data\"        mute or unmute\n"
		"  'MUTE'                               toggle mute\n"
		"  'BGET' {\"Volume\"} or {\"Muted\"}      answer with \"result\"\n"
		"  specifier {\"Sink\", NAME}             another output; {\"Source\"} the default input\n",
		kVolumeSignature);
}

} // namespace

int main(int argc, char** argv)
{
	int status = ReadSignatureArguments(argc, argv, PrintUsage);
	if (status >= 0)
		return status;
	QuitSignals quitSignals;
	const char* signature = argc == 2 ? argv[1] : kVolumeSignature;
	auto* bridge = new VolumeBridge(signature);
	return RunRegisteredApplication(bridge, "tovaris-volume", quitSignals);
}
