// The start and end that the bridges and the other programs that register a signature share:
// the command line, the application registered, run until it quits (SIGINT and SIGTERM
// included) and deleted.
#pragma once

#include <Application.h>
#include <QuitSignals.h>

#include <functional>

class BridgeApplication;

// Runs `application` (taken: it is deleted at the end) until it quits, `quitSignals` asking it
// to. 1, with a line on standard error naming `program`, when the signals cannot be watched, the
// signature cannot be registered, or `connect` (run once registered, before the loop; it reports
// its own failure) fails.
int RunRegisteredApplication(BApplication* application, const char* program,
	QuitSignals& quitSignals, const std::function<status_t()>& connect = {});

// What a bridge's command line may hold besides --help.
enum class BridgeArguments {
	kNone,
	// One SIGNATURE to register in place of the bridge's own.
	kOptionalSignature,
};

// The whole life of a bridge program: `--help` prints `usage`, anything `arguments` does not
// allow is refused with it (exit status 2), `make` builds the application once the signals are
// blocked, given the SIGNATURE argument or null. Returns the exit status.
int RunBridge(int argc, char** argv, const char* usage, BridgeArguments arguments,
	const std::function<BridgeApplication*(const char* signature)>& make);
