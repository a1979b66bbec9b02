// The program's command line: what a start asks for, and the usage that says what it may ask.
#pragma once

#include <cstdio>
#include <string>

// An on/off choice an option may ask for.
enum class Switch {
	kNone,
	kOn,
	kOff,
};

struct CommandLine {
	bool help = false;
	bool version = false;
	// The main window starts minimized, whatever the startup file says.
	bool minimized = false;
	Switch autostart = Switch::kNone;
	// Failures told as desktop notifications, from the next start on.
	Switch notifications = Switch::kNone;
	// Why the line was refused; empty when it was not.
	std::string error;
};

// Reads the arguments after the program's name. False, with `line->error` set, for an unknown
// option, an argument that is no option, or a missing or wrong value.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine* line);

// The running executable's absolute path, links resolved (the installed program, not its link in
// bin/); empty when it cannot be had.
std::string ExecutablePath();

// The usage: the options, the environment variables the program reads and the files it uses.
void PrintUsage(FILE* stream);
