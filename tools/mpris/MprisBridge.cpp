#include "MprisBridge.h"

#include <AppDefs.h>
#include <MessageFields.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const char* kPath = "/org/mpris/MediaPlayer2";
const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
const char* kBusName = "org.freedesktop.DBus";
const char* kBusPath = "/org/freedesktop/DBus";

// A player that does not answer in this time is reported; the next message is not held longer.
const uint64_t kCallTimeout = 5 * 1000000;

struct PlayerVerb {
	uint32 what;
	const char* method;
};

const PlayerVerb kVerbs[] = {
	{'PLAY', "Play"},
	{'PAUS', "Pause"},
	{'PLPS', "PlayPause"},
	{'STOP', "Stop"},
	{'NEXT', "Next"},
	{'PREV', "Previous"},
};

const char* kProperties[] = {"Player", "Volume", "Shuffle", "Loop"};

bool StartsWith(const std::string& text, const char* prefix)
{
	return text.compare(0, strlen(prefix), prefix) == 0;
}

} // namespace

MprisBridge::MprisBridge()
	: BridgeApplication(kSignature, "tovaris-mpris", "suite/vnd.Tovaris-MPRIS")
{
	for (const PlayerVerb& verb : kVerbs) {
		const char* method = verb.method;
		AddVerb(verb.what, [this, method](BMessage* message) {
			if (_KnownProperties(message))
				_CallPlayer(message, method);
		});
	}
	AddVerb('SEEK', [this](BMessage* message) {
		if (_KnownProperties(message))
			_Seek(message);
	});
	for (uint32 what : {(uint32)'BSET', (uint32)B_SET_PROPERTY}) {
		AddVerb(what, [this](BMessage* message) {
			if (_KnownProperties(message))
				_SetProperty(message);
		});
	}
}

MprisBridge::~MprisBridge()
{
	if (fBus != nullptr)
		StopServing(fBus.get());
}

status_t MprisBridge::Connect()
{
	sd_bus* bus = nullptr;
	int result = sd_bus_open_user(&bus);
	if (result < 0) {
		fprintf(stderr, "%s: cannot connect to the session bus: %s\n", Program(),
			strerror(-result));
		return B_ERROR;
	}
	sd_bus_set_method_call_timeout(bus, kCallTimeout);
	fBus = std::make_unique<BusSource>(bus, [this](const std::string& reason) {
		fprintf(stderr, "%s: the session bus closed: %s\n", Program(), reason.c_str());
		PostMessage(B_QUIT_REQUESTED);
	});
	if (fBus->Attach(this) != B_OK) {
		fprintf(stderr, "%s: cannot serve the session bus\n", Program());
		return B_ERROR;
	}
	Serve(fBus.get());

	// The matches come before the list, so that no player that appears meanwhile is missed.
	result = sd_bus_match_signal(bus, nullptr, kBusName, kBusPath, kBusName, "NameOwnerChanged",
		_NameOwnerChanged, this);
	if (result >= 0) {
		result = sd_bus_match_signal(bus, nullptr, nullptr, kPath, kPropertiesInterface,
			"PropertiesChanged", _PropertiesChanged, this);
	}
	if (result < 0) {
		fprintf(stderr, "%s: cannot watch the players: %s\n", Program(), strerror(-result));
		return B_ERROR;
	}
	_ListPlayers();
	return B_OK;
}

void MprisBridge::_ListPlayers()
{
	sd_bus_error error = SD_BUS_ERROR_NULL;
	sd_bus_message* reply = nullptr;
	int result = sd_bus_call_method(fBus->Bus(), kBusName, kBusPath, kBusName, "ListNames", &error,
		&reply, "");
	if (result < 0) {
		fprintf(stderr, "%s: cannot list the players: %s\n", Program(),
			BusErrorText(&error, result).c_str());
		sd_bus_error_free(&error);
		return;
	}
	std::vector<std::string> names;
	if (sd_bus_message_enter_container(reply, 'a', "s") > 0) {
		const char* name = nullptr;
		while (sd_bus_message_read(reply, "s", &name) > 0) {
			if (StartsWith(name, PlayerList::kPrefix))
				names.push_back(name);
		}
	}
	sd_bus_message_unref(reply);
	for (const std::string& name : names) {
		char* owner = nullptr;
		if (sd_bus_call_method(fBus->Bus(), kBusName, kBusPath, kBusName, "GetNameOwner", nullptr,
				&reply, "s", name.c_str())
			< 0)
			continue;
		if (sd_bus_message_read(reply, "s", &owner) > 0) {
			fPlayers.Add(name, owner);
			_AskStatus(name, owner, true);
		}
		sd_bus_message_unref(reply);
	}
}

void MprisBridge::_AskStatus(const std::string& name, const std::string& owner, bool wait)
{
	if (!wait) {
		sd_bus_call_method_async(fBus->Bus(), nullptr, owner.c_str(), kPath, kPropertiesInterface,
			"Get", _StatusReply, this, "ss", kPlayerInterface, "PlaybackStatus");
		return;
	}
	char* status = nullptr;
	if (sd_bus_get_property_string(fBus->Bus(), owner.c_str(), kPath, kPlayerInterface,
			"PlaybackStatus", nullptr, &status)
		>= 0) {
		fPlayers.StatusChanged(owner, status);
		free(status);
	}
}

int MprisBridge::_NameOwnerChanged(sd_bus_message* message, void* data, sd_bus_error*)
{
	MprisBridge* bridge = (MprisBridge*)data;
	const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
	if (sd_bus_message_read(message, "sss", &name, &oldOwner, &newOwner) < 0
		|| !StartsWith(name, PlayerList::kPrefix))
		return 0;
	if (*newOwner == '\0')
		bridge->fPlayers.Remove(name);
	else {
		bridge->fPlayers.Add(name, newOwner);
		bridge->_AskStatus(name, newOwner, false);
	}
	return 0;
}

int MprisBridge::_PropertiesChanged(sd_bus_message* message, void* data, sd_bus_error*)
{
	MprisBridge* bridge = (MprisBridge*)data;
	const char* sender = sd_bus_message_get_sender(message);
	const char* interface = nullptr;
	if (sender == nullptr || sd_bus_message_read(message, "s", &interface) < 0
		|| strcmp(interface, kPlayerInterface) != 0)
		return 0;
	if (sd_bus_message_enter_container(message, 'a', "{sv}") <= 0)
		return 0;
	while (sd_bus_message_enter_container(message, 'e', "sv") > 0) {
		const char* property = nullptr;
		const char* status = nullptr;
		if (sd_bus_message_read(message, "s", &property) < 0)
			return 0;
		if (strcmp(property, "PlaybackStatus") == 0
			&& sd_bus_message_read(message, "v", "s", &status) > 0)
			bridge->fPlayers.StatusChanged(sender, status);
		else if (sd_bus_message_skip(message, "v") < 0)
			return 0;
		sd_bus_message_exit_container(message);
	}
	return 0;
}

int MprisBridge::_StatusReply(sd_bus_message* message, void* data, sd_bus_error*)
{
	MprisBridge* bridge = (MprisBridge*)data;
	const char* sender = sd_bus_message_get_sender(message);
	const char* status = nullptr;
	if (sender != nullptr && !sd_bus_message_is_method_error(message, nullptr)
		&& sd_bus_message_read(message, "v", "s", &status) > 0)
		bridge->fPlayers.StatusChanged(sender, status);
	return 0;
}

bool MprisBridge::_KnownProperties(BMessage* message)
{
	for (const Specifier& step : Specifiers()) {
		if (std::find_if(std::begin(kProperties), std::end(kProperties),
				[&](const char* known) { return step.property == known; })
			== std::end(kProperties)) {
			ReplyError(message,
				"no property \"" + step.property
					+ "\" (there are Player, Volume, Shuffle and Loop)",
				B_MESSAGE_NOT_UNDERSTOOD);
			return false;
		}
	}
	return true;
}

bool MprisBridge::_ChoosePlayer(BMessage* message, std::string* name)
{
	const Specifier* player = FindSpecifier("Player");
	std::string wanted = player != nullptr ? player->name : "";
	if (fPlayers.Choose(wanted, name))
		return true;
	if (wanted.empty())
		ReplyError(message, "no media player on the session bus");
	else
		ReplyError(message, "no media player \"" + wanted + "\" on the session bus");
	return false;
}

void MprisBridge::_ReplyBusError(BMessage* message, const std::string& player, const char* what,
	const sd_bus_error* error, int result)
{
	ReplyError(message, std::string(what) + " on " + player + ": " + BusErrorText(error, result));
}

void MprisBridge::_CallPlayer(BMessage* message, const char* method)
{
	for (const Specifier& step : Specifiers()) {
		if (step.property != "Player") {
			ReplyError(message,
				CodeText(message->what) + " takes no property \"" + step.property + "\"",
				B_MESSAGE_NOT_UNDERSTOOD);
			return;
		}
	}
	std::string player;
	if (!_ChoosePlayer(message, &player))
		return;
	sd_bus_error error = SD_BUS_ERROR_NULL;
	int result = sd_bus_call_method(fBus->Bus(), player.c_str(), kPath, kPlayerInterface, method,
		&error, nullptr, "");
	if (result < 0)
		_ReplyBusError(message, player, method, &error, result);
	else
		ReplyDone(message);
	sd_bus_error_free(&error);
}

void MprisBridge::_Seek(BMessage* message)
{
	int32 seconds = 0;
	if (!FindAnyInteger(*message, "seconds", &seconds)) {
		ReplyError(message, "'SEEK' needs an Int32 \"seconds\"", B_MESSAGE_NOT_UNDERSTOOD);
		return;
	}
	std::string player;
	if (!_ChoosePlayer(message, &player))
		return;
	sd_bus_error error = SD_BUS_ERROR_NULL;
	int result = sd_bus_call_method(fBus->Bus(), player.c_str(), kPath, kPlayerInterface, "Seek",
		&error, nullptr, "x", (int64_t)seconds * 1000000);
	if (result < 0)
		_ReplyBusError(message, player, "Seek", &error, result);
	else
		ReplyDone(message);
	sd_bus_error_free(&error);
}

void MprisBridge::_SetProperty(BMessage* message)
{
	const Specifier* property = nullptr;
	for (const Specifier& step : Specifiers()) {
		if (step.property != "Player") {
			property = &step;
			break;
		}
	}
	if (property == nullptr) {
		ReplyError(message, "'BSET' needs a property: Volume, Shuffle or Loop",
			B_MESSAGE_NOT_UNDERSTOOD);
		return;
	}
	int32 step = 0;
	bool flag = false;
	const char* text = nullptr;
	std::string loop;
	if (property->property == "Volume") {
		if (!FindAnyInteger(*message, "data", &step)) {
			ReplyError(message, "'BSET' {\"Volume\"} needs an Int32 \"data\", a step in percent",
				B_MESSAGE_NOT_UNDERSTOOD);
			return;
		}
	} else if (property->property == "Shuffle") {
		if (message->FindBool("data", &flag) != B_OK) {
			ReplyError(message, "'BSET' {\"Shuffle\"} needs a Bool \"data\"",
				B_MESSAGE_NOT_UNDERSTOOD);
			return;
		}
	} else {
		if (message->FindString("data", &text) == B_OK)
			loop = text;
		else if (message->FindBool("data", &flag) == B_OK)
			loop = flag ? "Playlist" : "None";
		if (loop != "None" && loop != "Track" && loop != "Playlist") {
			ReplyError(message,
				"'BSET' {\"Loop\"} needs a String \"data\": None, Track or Playlist",
				B_MESSAGE_NOT_UNDERSTOOD);
			return;
		}
	}

	std::string player;
	if (!_ChoosePlayer(message, &player))
		return;
	if (property->property == "Volume") {
		_StepVolume(message, player, step);
		return;
	}
	sd_bus_error error = SD_BUS_ERROR_NULL;
	int result;
	if (property->property == "Shuffle") {
		result = sd_bus_set_property(fBus->Bus(), player.c_str(), kPath, kPlayerInterface,
			"Shuffle", &error, "b", (int)flag);
	} else {
		result = sd_bus_set_property(fBus->Bus(), player.c_str(), kPath, kPlayerInterface,
			"LoopStatus", &error, "s", loop.c_str());
	}
	if (result < 0)
		_ReplyBusError(message, player, property->property.c_str(), &error, result);
	else
		ReplyDone(message);
	sd_bus_error_free(&error);
}

void MprisBridge::_StepVolume(BMessage* message, const std::string& player, int32 step)
{
	sd_bus_error error = SD_BUS_ERROR_NULL;
	double volume = 0;
	int result = sd_bus_get_property_trivial(fBus->Bus(), player.c_str(), kPath, kPlayerInterface,
		"Volume", &error, 'd', &volume);
	if (result >= 0) {
		// Whole percents, so that steps add up exactly however often a key repeats.
		long percent = std::clamp(std::lround(volume * 100) + (long)step, 0L, 100L);
		result = sd_bus_set_property(fBus->Bus(), player.c_str(), kPath, kPlayerInterface, "Volume",
			&error, "d", percent / 100.0);
	}
	if (result < 0)
		_ReplyBusError(message, player, "Volume", &error, result);
	else
		ReplyDone(message);
	sd_bus_error_free(&error);
}
