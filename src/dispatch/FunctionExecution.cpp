#include "FunctionExecution.h"

#include "FunctionReplies.h"

#include <Messenger.h>
#include <Roster.h>

#include <Errors.h>

#include <sys/wait.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace dispatch {

void BuildScriptingMessage(const FunctionNode& function, BMessage* message)
{
	message->MakeEmpty();
	message->what = function.what;
	for (const AddNode* field = function.dataFields.First(); field != nullptr;
		 field = field->Next()) {
		// Additions that fail (a null name, say) are ignored like every other failure here.
		switch (field->type) {
			case AddNode::kBool:
				message->AddBool(field->title, (uint8)field->value != 0);
				break;
			case AddNode::kString:
				message->AddString(field->title, field->string);
				break;
			case AddNode::kInt8:
				message->AddInt8(field->title, (int8)(uint8)field->value);
				break;
			case AddNode::kInt16:
				message->AddInt16(field->title, (int16)(uint16)field->value);
				break;
			case AddNode::kInt32:
				message->AddInt32(field->title, field->value);
				break;
			default:
				break;
		}
	}
	for (const SpecifierNode* specifier = function.specifiers.First(); specifier != nullptr;
		 specifier = specifier->Next()) {
		if (specifier->hasIndex)
			message->AddSpecifier(specifier->title, specifier->index);
		else if (specifier->string != nullptr)
			message->AddSpecifier(specifier->title, specifier->string);
		else
			message->AddSpecifier(specifier->title);
	}
}

namespace {

// One connection per target, kept open between sends and opened again once the target has gone:
// a key costs no connect, and an auto-launched one no probe either.
std::mutex sTargetsLock;
std::map<std::string, BMessenger> sTargets;

// Sets `messenger` to the open messenger of `signature` and answers true, or false when it does
// not run; the connection is looked at once, a key pays for no more.
bool TargetMessenger(const char* signature, bool connect, BMessenger* messenger)
{
	std::string key = signature;
	std::lock_guard<std::mutex> lock(sTargetsLock);
	auto found = sTargets.find(key);
	if (found != sTargets.end() && found->second.IsValid()) {
		*messenger = found->second;
		return true;
	}
	if (found != sTargets.end())
		sTargets.erase(found);
	if (!connect)
		return false;
	BMessenger opened(signature, -1, nullptr);
	if (!opened.IsValid())
		return false;
	sTargets[key] = opened;
	*messenger = opened;
	return true;
}

} // namespace

std::string LaunchUnlessRunning(const char* signature)
{
	BMessenger open;
	if (signature == nullptr || TargetMessenger(signature, false, &open)
		|| be_roster->IsRunning(signature))
		return std::string();
	status_t status = be_roster->Launch(signature, nullptr, nullptr);
	if (status == B_OK)
		return std::string();
	if (status == B_LAUNCH_FAILED_NO_PREFERRED_APP)
		return "No program for \"" + std::string(signature) + "\"";
	return "Could not start \"" + std::string(signature) + "\" (" + strerror_status(status) + ")";
}

std::string CommandEndText(const CommandRunner::Ended& ended)
{
	int status = ended.waitStatus;
	if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
		return std::string();
	std::string title = "\"" + ended.title + "\"";
	if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
		// The shell's own answer for a program it cannot find.
		size_t start = ended.command.find_first_not_of(" \t");
		std::string word;
		if (start != std::string::npos)
			word = ended.command.substr(start,
				ended.command.find_first_of(" \t;|&<>", start) - start);
		return title + ": command not found (" + word + ")";
	}
	if (WIFSIGNALED(status))
		return title + " failed (killed by signal " + std::to_string(WTERMSIG(status)) + ")";
	return title + " failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
}

namespace {

std::string StartFailureText(const char* title, status_t status)
{
	std::string quoted = "\"" + std::string(title != nullptr ? title : "") + "\"";
	// Not the command's own failure: the program is out of descriptors, and says so.
	if (status == B_NO_MORE_FDS)
		return "Could not start " + quoted + ": too many open files";
	return quoted + " failed (" + strerror_status(status) + ")";
}

std::string SendFunctionMessage(const FunctionNode& function, bool autoLaunch,
	FunctionReplies* replies)
{
	std::string failure;
	BMessenger messenger;
	bool open = function.signature != nullptr
		&& TargetMessenger(function.signature, false, &messenger);
	if (autoLaunch && !open)
		failure = LaunchUnlessRunning(function.signature);
	BMessage message;
	BuildScriptingMessage(function, &message);
	if (function.signature == nullptr)
		return failure;
	if (!open && !TargetMessenger(function.signature, true, &messenger)) {
		if (failure.empty())
			failure = "\"" + std::string(function.signature) + "\" is not running";
		return failure;
	}
	BHandler* replyTo = replies != nullptr ? replies->HandlerFor(function.title) : nullptr;
	status_t status = messenger.SendMessage(&message, replyTo, kSendTimeout);
	if (status != B_OK && replyTo != nullptr)
		replies->Forget(replyTo);
	if (status == B_TIMED_OUT || status == B_WOULD_BLOCK)
		return "\"" + std::string(function.signature) + "\" is not answering";
	if (status != B_OK)
		return "\"" + std::string(function.signature) + "\" is not running";
	return std::string();
}

std::string RunCommandToEnd(const FunctionNode& function)
{
	CommandRunner::Ended ended;
	ended.title = function.title != nullptr ? function.title : "";
	ended.command = function.command;
	pid_t pid = -1;
	if (status_t status = SpawnShellCommand(function.command, &pid); status != B_OK)
		return StartFailureText(function.title, status);
	while (waitpid(pid, &ended.waitStatus, 0) < 0 && errno == EINTR) {
	}
	return CommandEndText(ended);
}

} // namespace

std::string ExecFunction(const FunctionNode* function, bool autoLaunch, CommandRunner* commands,
	const void* owner, FunctionReplies* replies)
{
	if (function == nullptr)
		return std::string();
	switch (function->kind) {
		case FunctionNode::kSendMessage:
			return SendFunctionMessage(*function, autoLaunch, replies);
		case FunctionNode::kExecute: {
			// The user's own command line, handed to the shell as written: that is the function.
			if (function->command == nullptr)
				return std::string();
			if (commands == nullptr)
				return RunCommandToEnd(*function);
			status_t status = commands->Start(function->command, function->title, owner);
			return status == B_OK ? std::string() : StartFailureText(function->title, status);
		}
		case FunctionNode::kLaunch:
			return LaunchUnlessRunning(function->signature);
		default:
			return std::string();
	}
}

} // namespace dispatch
