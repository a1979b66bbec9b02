// Key presses through the desktop's RemoteDesktop portal (xdg-desktop-portal on the session bus),
// the way a Wayland compositor lets a program type into every window without the kernel's
// uinput. The portal asks the user once, in a dialog of its own, when the first key comes; a
// restore token it returns lets later runs start without asking. Every call is asynchronous on
// the bus that the bridge's loop serves, and each portal request is answered by a Response
// signal on its Request object, listened for before the call is made.
#pragma once

#include "KeyString.h"

#include <OS.h>

#include <deque>
#include <functional>
#include <string>
#include <systemd/sd-bus.h>
#include <vector>

class PortalKeys {
public:
	// How a send ended: B_OK, or an error with the text for the reply.
	using Done = std::function<void(status_t status, const std::string& error)>;
	// Whether the portal is there, with the reason when it is not.
	using Probed = std::function<void(bool available, const std::string& why)>;

	static constexpr const char* kRefused = "the desktop refused key presses";

	// `bus` stays the caller's and must outlive this. The restore token is kept in
	// `tokenPath` (empty: none kept). After a refusal, the desktop is asked again only for a
	// key that comes `retryDelay` later.
	PortalKeys(sd_bus* bus, std::string tokenPath, bigtime_t retryDelay, bigtime_t callTimeout);
	// Closes the session.
	~PortalKeys();
	PortalKeys(const PortalKeys&) = delete;
	PortalKeys& operator=(const PortalKeys&) = delete;

	// Asks the portal for its version and device types; `probed` runs once with the answer.
	void Probe(Probed probed);
	// The interface's version, once probed (0 before).
	uint32 Version() const { return fVersion; }
	// True while a session the desktop started is held.
	bool HasSession() const { return fState == State::kOpen && !fSession.empty(); }

	// Presses and releases the chords' keys; `done` runs once the portal has taken them all,
	// or with the error. Requests are carried out in the order they came.
	void Send(std::vector<KeyChord> chords, Done done);
	// Ends the session (the portal forgets the grant until the token is used again) and
	// answers what waits with `reason`.
	void Close(const std::string& reason);

private:
	enum class State { kProbing, kAbsent, kIdle, kOpening, kOpen, kRefused };
	struct Request {
		std::vector<KeyChord> chords;
		Done done;
	};
	using Step = void (PortalKeys::*)(uint32 response, sd_bus_message* results);

	void _Next();
	// Calls `method` with the options built by `options` (handle_token added), listening for
	// its Response first; `step` takes the Response. False once the failure is handled.
	// `parentWindow` (null: none) goes before the options, as Start takes it.
	bool _Ask(const char* method, const std::string& session, const char* parentWindow,
		const std::function<int(sd_bus_message*)>& options, Step step);
	void _CreateSession();
	void _SessionCreated(uint32 response, sd_bus_message* results);
	void _DevicesSelected(uint32 response, sd_bus_message* results);
	void _Started(uint32 response, sd_bus_message* results);
	void _Notify();
	// The request at the head has had every key taken (or refused).
	void _Delivered();
	// Answers every request waiting with `error`.
	void _Answer(const std::string& error);
	// Every request waiting is answered with `error`; the desktop is asked again only after
	// the retry delay.
	void _Fail(const std::string& error);
	void _EndSession();

	std::string _ReadToken() const;
	void _KeepToken(const std::string& token) const;

	static int _ProbeReply(sd_bus_message* reply, void* data, sd_bus_error* error);
	static int _CallReply(sd_bus_message* reply, void* data, sd_bus_error* error);
	static int _Response(sd_bus_message* signal, void* data, sd_bus_error* error);
	static int _SessionClosed(sd_bus_message* signal, void* data, sd_bus_error* error);
	static int _OwnerChanged(sd_bus_message* signal, void* data, sd_bus_error* error);
	static int _NotifyReply(sd_bus_message* reply, void* data, sd_bus_error* error);

	sd_bus* fBus;
	std::string fTokenPath;
	bigtime_t fRetryDelay;
	bigtime_t fCallTimeout;
	State fState = State::kProbing;
	uint32 fVersion = 0;
	// The portal's unique name: signals from anyone else are no answers.
	std::string fOwner;
	// The bus's word that the portal's name changed hands: a portal that went away answers
	// nothing more.
	sd_bus_slot* fOwnerSlot = nullptr;
	Probed fProbed;
	sd_bus_slot* fProbeSlot = nullptr;

	// The request under way: its method call, its Response match, and the step it feeds.
	sd_bus_slot* fCallSlot = nullptr;
	sd_bus_slot* fResponseSlot = nullptr;
	std::string fRequestPath;
	Step fStep = nullptr;
	uint64_t fTokenCount = 0;

	std::string fSession;
	sd_bus_slot* fClosedSlot = nullptr;
	bigtime_t fRefusedAt = 0;
	std::string fRefusal;

	std::deque<Request> fQueue;
	// The Notify calls of the request at the head that have not been answered.
	std::vector<sd_bus_slot*> fNotifySlots;
	std::string fNotifyError;
};
