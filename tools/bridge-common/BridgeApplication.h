// A bridge: a program that registers a signature and turns the scripting messages it receives
// into calls on the desktop's own interfaces. This base reads the specifiers of each message,
// hands it to the bridge's verb for its code (and answers any other code), answers
// B_GET_SUPPORTED_SUITES, sends the replies in one shape, and brings its bus connections up to date
// before each wait of its loop; RunBridge (BridgeMain.h) starts it and ends it on a signal.
#pragma once

#include <Application.h>
#include <BridgeRequest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class BridgeApplication : public BApplication {
public:
	// `program` names the bridge on standard error; `suite` is what B_GET_SUPPORTED_SUITES lists.
	BridgeApplication(const char* signature, const char* program, const char* suite);
	~BridgeApplication() override;

	// Runs after registration, before the loop: the bridge connects to what it serves. A
	// failure has been reported on standard error and ends the program.
	virtual status_t Connect() { return B_OK; }

	using Specifier = BridgeSpecifier;

	// The bridge's handler of messages with code `what`, given the message being handled.
	// Codes without one are answered B_MESSAGE_NOT_UNDERSTOOD.
	using Verb = std::function<void(BMessage* message)>;
	void AddVerb(uint32 what, Verb verb);
	void MessageReceived(BMessage* message) override;

	BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 what,
		const char* property) override;
	void DispatchMessage(BMessage* message, BHandler* handler) override;
	status_t GetSupportedSuites(BMessage* data) override;

	// Runs `update` before each wait of the loop, on its thread with the looper locked, until
	// StopServing(key): a connection the bridge's handlers call into (a bus) brings what the
	// loop waits for up to date. Time-outs go on the looper's timers.
	void Serve(const void* key, std::function<void()> update);
	void StopServing(const void* key);

	const char* Program() const { return fProgram.c_str(); }

protected:
	// The specifiers of the message being handled, the one resolved first (added last) first.
	const std::vector<Specifier>& Specifiers() const { return fSpecifiers; }
	// The specifier for `property`, or null when the message has none.
	const Specifier* FindSpecifier(const char* property) const;

	// A successful end: `reply` (B_REPLY when null) to a sender that waits.
	void ReplyDone(BMessage* message, BMessage* reply = nullptr);
	// A failed end: one line on standard error, and to a sender that waits a reply of `what`
	// with the text in its "error" field: B_ERROR for what the desktop refused or could not
	// do, B_MESSAGE_NOT_UNDERSTOOD for a malformed request.
	void ReplyError(BMessage* message, const std::string& text, uint32 what = (uint32)B_ERROR);

	void BeforeWait() override;

private:
	std::string fProgram;
	std::string fSuite;
	std::vector<Specifier> fSpecifiers;
	// Why the specifiers of the message being handled could not be read, if they could not.
	std::string fSpecifierError;
	std::map<uint32, Verb> fVerbs;
	std::vector<std::pair<const void*, std::function<void()>>> fServed;
};
