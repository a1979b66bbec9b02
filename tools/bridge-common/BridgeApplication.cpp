#include "BridgeApplication.h"

#include <AppDefs.h>

#include <cstdio>

BridgeApplication::BridgeApplication(const char* signature, const char* program, const char* suite)
	: BApplication(signature),
	  fProgram(program),
	  fSuite(suite)
{
}

BridgeApplication::~BridgeApplication() = default;

BHandler* BridgeApplication::ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier,
	int32 what, const char* property)
{
	// Every step of the path names a property of the bridge itself: the message stays here,
	// and the handler reads the whole path, read before, from Specifiers().
	message->PopSpecifier();
	return this;
}

void BridgeApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
	// Answered here for every bridge alike, whatever the message's specifiers, so that a
	// bridge's verbs see only its own suite.
	if (message->what == B_GET_SUPPORTED_SUITES && handler == this) {
		BMessage reply(B_REPLY);
		GetSupportedSuites(&reply);
		ReplyDone(message, &reply);
		return;
	}
	fSpecifierError.clear();
	ReadSpecifiers(*message, &fSpecifiers, &fSpecifierError);
	BApplication::DispatchMessage(message, handler);
	fSpecifiers.clear();
}

void BridgeApplication::AddVerb(uint32 what, Verb verb)
{
	fVerbs[what] = std::move(verb);
}

void BridgeApplication::MessageReceived(BMessage* message)
{
	if (!fSpecifierError.empty()) {
		ReplyError(message, fSpecifierError, B_MESSAGE_NOT_UNDERSTOOD);
		return;
	}
	auto verb = fVerbs.find(message->what);
	if (verb == fVerbs.end()) {
		ReplyError(message, "cannot handle the message " + CodeText(message->what),
			B_MESSAGE_NOT_UNDERSTOOD);
		return;
	}
	verb->second(message);
}

status_t BridgeApplication::GetSupportedSuites(BMessage* data)
{
	if (data == nullptr)
		return B_BAD_VALUE;
	status_t status = data->AddString("suites", fSuite.c_str());
	if (status != B_OK)
		return status;
	return BApplication::GetSupportedSuites(data);
}

void BridgeApplication::Serve(const void* key, std::function<void()> update)
{
	fServed.emplace_back(key, std::move(update));
}

void BridgeApplication::StopServing(const void* key)
{
	std::erase_if(fServed, [key](const auto& served) { return served.first == key; });
}

const BridgeApplication::Specifier* BridgeApplication::FindSpecifier(const char* property) const
{
	return ::FindSpecifier(fSpecifiers, property);
}

void BridgeApplication::ReplyDone(BMessage* message, BMessage* reply)
{
	if (!message->IsSourceWaiting())
		return;
	if (reply != nullptr)
		message->SendReply(reply);
	else
		message->SendReply(B_REPLY);
}

void BridgeApplication::ReplyError(BMessage* message, const std::string& text, uint32 what)
{
	fprintf(stderr, "%s: %s\n", fProgram.c_str(), text.c_str());
	if (!message->IsSourceWaiting())
		return;
	BMessage reply(what);
	reply.AddString("error", text.c_str());
	message->SendReply(&reply);
}

void BridgeApplication::BeforeWait()
{
	BApplication::BeforeWait();
	// A copy: a connection that closes may stop being served from its update.
	auto served = fServed;
	for (const auto& [key, update] : served)
		update();
}
