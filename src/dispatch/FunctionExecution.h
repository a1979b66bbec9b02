// Carrying out a function record: the one place where the program acts on other applications.
// The main window's ExecFunction and Launch are thin calls of these, and the tools call them too.
#pragma once

#include <FunctionNode.h>
#include <Message.h>

// Carries out `function` by its kind: sends its scripting message (launching the target first
// when `autoLaunch` is set and it is not running), runs its command line through the shell, or
// launches its application. Any other kind, and a null record, do nothing. Blocks until the
// message is delivered, the command has ended or the launch call returned; every failure is
// ignored. The caller keeps the record.
void ExecFunction(const FunctionNode* function, bool autoLaunch);

// Launches the application of `signature` unless it is already running; the result is ignored.
void LaunchUnlessRunning(const char* signature);

// Fills `message` with the scripting message of `function`: its `what`, the data fields in list
// order and then the specifiers in list order (the last is the one the target resolves first).
void BuildScriptingMessage(const FunctionNode& function, BMessage* message);
