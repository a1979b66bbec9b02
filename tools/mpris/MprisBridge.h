// tovaris-mpris: scripting messages to media players through MPRIS 2 on the session bus. The
// message's code is the verb, its specifiers name the property and the player.
#pragma once

#include "PlayerList.h"

#include <BridgeApplication.h>
#include <BusSource.h>

#include <memory>
#include <string>

class MprisBridge : public BridgeApplication {
public:
	static constexpr const char* kSignature = "application/x-vnd.Tovaris-MPRIS";

	MprisBridge();
	~MprisBridge() override;

	status_t Connect() override;

private:
	// False, with the error answered, when a specifier names no property of the suite.
	bool _KnownProperties(BMessage* message);
	// Fills `name` with the bus name of the player the message is for, or answers the error.
	bool _ChoosePlayer(BMessage* message, std::string* name);
	void _CallPlayer(BMessage* message, const char* method);
	void _Seek(BMessage* message);
	void _SetProperty(BMessage* message);
	void _StepVolume(BMessage* message, const std::string& player, int32 step);
	void _ReplyBusError(BMessage* message, const std::string& player, const char* what,
		const sd_bus_error* error, int result);

	// The players on the bus, from their names and their PropertiesChanged signals.
	void _ListPlayers();
	void _AskStatus(const std::string& name, const std::string& owner, bool wait);
	static int _NameOwnerChanged(sd_bus_message* message, void* data, sd_bus_error* error);
	static int _PropertiesChanged(sd_bus_message* message, void* data, sd_bus_error* error);
	static int _StatusReply(sd_bus_message* message, void* data, sd_bus_error* error);

	std::unique_ptr<BusSource> fBus;
	PlayerList fPlayers;
};
