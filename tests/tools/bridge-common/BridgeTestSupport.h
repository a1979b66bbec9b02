// For tests of the bridges: a bridge started on the test's private roster and session bus, and
// messages sent to it with their replies.
#pragma once

#include "RosterTestSupport.h"

#include <SessionBus.h>

#include <AppDefs.h>
#include <Message.h>

namespace tovaris_test {

// The bridge `program` once it holds `signature`, its standard error going to `errors`.
inline std::unique_ptr<ChildProcess> StartBridge(const std::string& program,
	const std::string& signature, const std::string& errors)
{
	auto bridge = std::make_unique<ChildProcess>(std::vector<std::string>{BinaryPath(program)},
		ProgramOptions(errors));
	if (!WaitUntil([&] { return be_roster->IsRunning(signature.c_str()); },
			std::chrono::seconds(10)))
		return nullptr;
	return bridge;
}

// The reply of the program with `signature` to `message`; B_NO_REPLY's code when none came.
inline BMessage Ask(const std::string& signature, BMessage& message)
{
	BMessage reply;
	BMessenger messenger(signature.c_str());
	if (messenger.SendMessage(&message, &reply, 10000000, 10000000) != B_OK)
		reply.what = B_NO_REPLY;
	return reply;
}

inline std::string ErrorText(const BMessage& reply)
{
	const char* text = nullptr;
	return reply.FindString("error", &text) == B_OK ? text : "";
}

} // namespace tovaris_test
