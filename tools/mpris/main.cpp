// tovaris-mpris: media players through MPRIS 2, for configurations that send them messages.
#include "MprisBridge.h"

#include <BridgeMain.h>

namespace {

const char* kUsage =
	"Usage: tovaris-mpris\n"
	"Registers application/x-vnd.Tovaris-MPRIS and turns the scripting messages it receives\n"
	"into calls on the MPRIS media players of the session bus:\n"
	"  'PLAY' 'PAUS' 'PLPS' 'STOP' 'NEXT' 'PREV'   play, pause, play or pause, stop, next, previous\n"
	"  'SEEK' Int32 \"seconds\"                      forward, or back when negative\n"
	"  'BSET' {\"Volume\"} Int32 \"data\"              volume up or down by that many percent\n"
	"  'BSET' {\"Shuffle\"} Bool \"data\"              shuffle on or off\n"
	"  'BSET' {\"Loop\"} String \"data\"               None, Track or Playlist (or a Bool)\n"
	"A specifier {\"Player\", \"vlc\"} picks org.mpris.MediaPlayer2.vlc; without it the player that\n"
	"is playing, else the one that played last, else the first one.\n"
	"See tovaris-mpris(1).\n";

} // namespace

int main(int argc, char** argv)
{
	return RunBridge(argc, argv, kUsage, BridgeArguments::kNone,
		[](const char*) { return new MprisBridge(); });
}
