// Carrying out a function record: the one place where the program acts on other applications.
// The main window's ExecFunction and Launch are thin calls of these, and the tools call them too.
#pragma once

#include <CommandRunner.h>
#include <FunctionNode.h>
#include <Message.h>

#include <string>

namespace dispatch {

class FunctionReplies;

// How long a message may wait to be taken by its target before it is dropped: a target that
// runs but stops reading must not hold the caller.
const bigtime_t kSendTimeout = 1000000;

// Carries out `function` by its kind: sends its scripting message (launching the target first
// when `autoLaunch` is set and it is not running), runs its command line through the shell, or
// launches its application. Any other kind, and a null record, do nothing. With `commands`, a
// command line is started there for `owner` and not waited for (its end reports itself through
// the runner); without, it runs to its end here. A send waits at most kSendTimeout for its
// delivery, never for an answer: with `replies`, the target's answer comes to a handler of
// theirs. One connection per target is kept open between sends. Returns what went wrong in
// words for the user, "" when nothing did. The caller keeps the record.
std::string ExecFunction(const FunctionNode* function, bool autoLaunch,
	CommandRunner* commands = nullptr, const void* owner = nullptr,
	FunctionReplies* replies = nullptr);

// Launches the application of `signature` unless it is already running; "" or what went wrong.
std::string LaunchUnlessRunning(const char* signature);

// What the end of a command says to the user: "" for success, else
// "\"<title>\" failed (exit status N)", "\"<title>\" failed (killed by signal S)", or for 127
// "\"<title>\": command not found (<first word of the command>)".
std::string CommandEndText(const CommandRunner::Ended& ended);

// Fills `message` with the scripting message of `function`: its `what`, the data fields in list
// order and then the specifiers in list order (the last is the one the target resolves first).
void BuildScriptingMessage(const FunctionNode& function, BMessage* message);

} // namespace dispatch
