#include "CommandLine.h"

#include <Entry.h>
#include <Path.h>

#include <cstring>

namespace {

// True when `argument` is `option`, given as "OPTION VALUE" or "OPTION=VALUE"; `*choice` is then
// set, or `*error` says what is wrong with the value.
bool OnOffOption(const std::string& argument, const std::string& option, int argc,
	const char* const* argv, int* i, Switch* choice, std::string* error)
{
	std::string value;
	if (argument == option) {
		if (*i + 1 >= argc) {
			*error = "option " + option + " needs a value: on or off";
			return true;
		}
		value = argv[++*i];
	} else if (argument.rfind(option + "=", 0) == 0) {
		value = argument.substr(option.size() + 1);
	} else {
		return false;
	}
	if (value == "on")
		*choice = Switch::kOn;
	else if (value == "off")
		*choice = Switch::kOff;
	else
		*error = "option " + option + " takes on or off, not \"" + value + "\"";
	return true;
}

} // namespace

bool ParseCommandLine(int argc, const char* const* argv, CommandLine* line)
{
	*line = CommandLine();
	for (int i = 1; i < argc; i++) {
		std::string argument = argv[i];
		if (argument == "--help" || argument == "-h") {
			line->help = true;
		} else if (argument == "--version") {
			line->version = true;
		} else if (argument == "--minimized") {
			line->minimized = true;
		} else if (OnOffOption(argument, "--autostart", argc, argv, &i, &line->autostart,
					   &line->error)
			|| OnOffOption(argument, "--notifications", argc, argv, &i, &line->notifications,
				&line->error)) {
			if (!line->error.empty())
				return false;
		} else if (argument.size() > 1 && argument[0] == '-') {
			line->error = "unknown option \"" + argument + "\"";
			return false;
		} else {
			line->error = "unexpected argument \"" + argument + "\"";
			return false;
		}
	}
	return true;
}

std::string ExecutablePath()
{
	BPath path;
	if (BEntry("/proc/self/exe", true).GetPath(&path) != B_OK)
		return "";
	return path.Path();
}

void PrintUsage(FILE* stream)
{
	fputs("Usage: tovaris [--minimized]\n"
		  "       tovaris --autostart on|off\n"
		  "       tovaris --notifications on|off\n"
		  "       tovaris --help | --version\n"
		  "\n"
		  "Binds the keys of an infrared remote control to desktop commands. A second start\n"
		  "shows the window of the one that runs already (with --minimized, leaves it be).\n"
		  "\n"
		  "Options:\n"
		  "  --minimized         start with the main window minimized\n"
		  "  --autostart on|off  start minimized at login, or no longer\n"
		  "  --notifications on|off\n"
		  "                      from the next start on, tell a function's failure as a\n"
		  "                      desktop notification while the window is minimized,\n"
		  "                      hidden or not active, or no longer (on at first)\n"
		  "  --help              show this help and exit\n"
		  "  --version           show the version and exit\n"
		  "\n"
		  "Shortcuts (Ctrl or Alt): Q quits, W closes the window, A shows the About box,\n"
		  "B opens the bindings window.\n"
		  "Escape in the teach window cancels it.\n"
		  "\n"
		  "A function that fails says so in the status line and on standard error: a command\n"
		  "that cannot start or ends with a failure, a program that is not running or not\n"
		  "answering, and the refusal a program (a bridge) answers with, such as \"Play or\n"
		  "pause\": no media player is running.\n"
		  "\n"
		  "Environment:\n"
		  "  DISPLAY               the X display to show the window on\n"
		  "  TOVARIS_SERIAL_PORTS  receivers to search instead of the serial ports, /dev/lirc*,\n"
		  "                        the remotes among /dev/input/event* and the LIRC daemon:\n"
		  "                        paths separated by colons, lircd:PATH for a daemon's socket\n"
		  "                        and evdev:PATH for an input device (taken whatever its keys)\n"
		  "  TOVARIS_INPUT_DEVICES a folder searched for remotes instead of /dev/input, also\n"
		  "                        beside the entries of TOVARIS_SERIAL_PORTS\n"
		  "  TOVARIS_SCALE         pixels per point of the window (1.5, 2, ...); without it\n"
		  "                        GDK_SCALE or QT_SCALE_FACTOR, else Xft.dpi / 96\n"
		  "  TOVARIS_STATUS_LOG    a file every status text is appended to\n"
		  "  XDG_CONFIG_HOME       holds the startup file and autostart/ (default ~/.config)\n"
		  "  XDG_RUNTIME_DIR       its tovaris/ folder holds the sockets of scriptable programs\n"
		  "                        (without it, tovaris-UID in TMPDIR or /tmp)\n"
		  "  XDG_DATA_HOME         holds tovaris/Configurations and tovaris/Settings, your own\n"
		  "                        configurations and settings (default ~/.local/share)\n"
		  "  XDG_DATA_HOME, XDG_DATA_DIRS, XDG_CONFIG_DIRS\n"
		  "                        where the desktop entries and mimeapps.list of programs to\n"
		  "                        launch by MIME type are found\n"
		  "  HOME                  the default of the XDG folders\n"
		  "\n",
		stream);
	std::string folder = ExecutablePath();
	folder = folder.empty() ? "the folder of the executable" : folder.substr(0, folder.rfind('/'));
	fprintf(stream,
		"Files (the application folder is %s):\n"
		"  APPLICATION/Configurations/*.zepc     the configurations that come with it\n"
		"  APPLICATION/Settings/*.zeps           saved bindings (where it may be written)\n"
		"  $XDG_DATA_HOME/tovaris/Configurations/*.zepc\n"
		"                                        your own configurations; one of the same\n"
		"                                        name hides the one that came with it\n"
		"  $XDG_DATA_HOME/tovaris/Settings/*.zeps\n"
		"                                        your own saved bindings\n"
		"  $XDG_CONFIG_HOME/ZEP_Startup.settings the bindings kept between runs\n"
		"  $XDG_CONFIG_HOME/autostart/tovaris.desktop\n"
		"                                        the entry that starts it at login\n"
		"  /dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*, /dev/ttyAMA*, /dev/rfcomm*, /dev/lirc*,\n"
		"  /dev/input/event*, /run/lirc/lircd    where a receiver is searched\n",
		folder.c_str());
}
