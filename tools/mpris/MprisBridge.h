// tovaris-mpris: scripting messages to media players through MPRIS 2 on the session bus. The
// message's code is the verb, its specifiers name the property and the player. No call waits on
// the loop: each goes out with a time-out of its own and its answer replies to the message, and
// the players' states are learnt the same way, so a player that never answers holds nothing.
#pragma once

#include "MprisRequest.h"
#include "PlayerList.h"

#include <BridgeApplication.h>
#include <BusSource.h>

#include <deque>
#include <map>
#include <memory>
#include <string>

class MprisBridge : public BridgeApplication {
public:
	static constexpr const char* kSignature = "application/x-vnd.Tovaris-MPRIS";

	MprisBridge();
	~MprisBridge() override;

	status_t Connect() override;

private:
	// The volume steps of one player: one Get and Set at a time, so that steps add up exactly;
	// the steps that come meanwhile go together in the next.
	struct VolumeSteps {
		bool busy = false;
		int32 waiting = 0;
		std::vector<std::unique_ptr<BMessage>> messages;
	};

	void _Request(BMessage* message);
	// Carries out `request` for `message` (taken).
	void _Serve(const MprisRequest& request, std::unique_ptr<BMessage> message);
	// A request can choose its player once the players are listed and, unless it names one,
	// some player has told its state (or none is left to ask).
	bool _CanChoose(const MprisRequest& request) const;
	void _ServeWaiting();
	// Sends `call` (taken), `answered` running with the reply (an error reply on time-out).
	status_t _CallAsync(BusMessage call, std::function<void(sd_bus_message* reply)> answered);
	BusMessage _NewCall(const std::string& player, const char* interface, const char* method);
	// Replies to `message` (taken) with the outcome of `reply`; a null one was never sent.
	void _Finish(std::unique_ptr<BMessage> message, const std::string& player, const char* what,
		sd_bus_message* reply);
	void _StepVolume(const std::string& player);

	// The players on the bus, from their names and their PropertiesChanged signals.
	void _ListPlayers();
	void _ListAnswered(sd_bus_message* reply);
	void _AskOwner(const std::string& name);
	void _AskStatus(const std::string& owner);
	static int _NameOwnerChanged(sd_bus_message* message, void* data, sd_bus_error* error);
	static int _PropertiesChanged(sd_bus_message* message, void* data, sd_bus_error* error);
	// Watches the players' states while the list says so: a key to a player alone then wakes the
	// bridge for its answer only, not for its signals. True when the watch has just started and
	// every player's state has been asked anew.
	bool _WatchStates();

	std::unique_ptr<BusSource> fBus;
	// The match of the players' PropertiesChanged signals while they are watched.
	sd_bus_slot* fStatesSlot = nullptr;
	PlayerList fPlayers;
	std::map<std::string, VolumeSteps> fVolumeSteps;
	// The questions of the start (the list, the owners) and of the states still unanswered.
	int32 fListQuestions = 0;
	int32 fStatusQuestions = 0;
	// Requests that came before their player could be chosen, in order.
	struct Waiting {
		MprisRequest request;
		std::unique_ptr<BMessage> message;
	};
	std::deque<Waiting> fWaiting;
};
