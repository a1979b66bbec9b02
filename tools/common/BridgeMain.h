// The start and end that the bridges share: an optional SIGNATURE argument or --help, and the
// application registered, run until it quits (SIGINT and SIGTERM included) and deleted.
#pragma once

#include <Application.h>
#include <QuitSignals.h>

#include <cstdio>

// The exit status when the arguments end the program here (0 for --help, 2 with the usage on
// standard error for anything but one optional SIGNATURE); -1 to go on.
int ReadSignatureArguments(int argc, char** argv, void (*printUsage)(FILE* stream));

// Runs `application` (taken: it is deleted at the end) until it quits, `quitSignals` asking it
// to; 1 with a line on standard error, naming `tool`, when it could not register its signature.
int RunRegisteredApplication(BApplication* application, const char* tool, QuitSignals& quitSignals);
