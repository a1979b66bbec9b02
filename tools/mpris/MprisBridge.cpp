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

// A player that does not answer in this time is reported; nothing waits for it meanwhile.
const uint64_t kCallTimeout = 2 * 1000000;
// Messages that may wait for the players to be listed at the start.
const int32 kMaxWaiting = 256;

bool StartsWith(const std::string& text, const char* prefix)
{
	return text.compare(0, strlen(prefix), prefix) == 0;
}

} // namespace

MprisBridge::MprisBridge()
	: BridgeApplication(kSignature, "tovaris-mpris", "suite/vnd.Tovaris-MPRIS")
{
	for (uint32 what :
		{(uint32)'PLAY', (uint32)'PAUS', (uint32)'PLPS', (uint32)'STOP', (uint32)'NEXT',
			(uint32)'PREV', (uint32)'SEEK', (uint32)'BSET', (uint32)B_SET_PROPERTY})
		AddVerb(what, [this](BMessage* message) { _Request(message); });
}

MprisBridge::~MprisBridge()
{
	sd_bus_slot_unref(fStatesSlot);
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
	fBus = std::make_unique<BusSource>(bus, [this](const std::string& reason) {
		fprintf(stderr, "%s: the session bus closed: %s\n", Program(), reason.c_str());
		PostMessage(B_QUIT_REQUESTED);
	});
	if (fBus->Attach(this) != B_OK) {
		fprintf(stderr, "%s: cannot serve the session bus\n", Program());
		return B_ERROR;
	}
	Serve(fBus.get(), [bus = fBus.get()] { bus->BeforeWait(); });

	// The match comes before the list, so that no player that appears meanwhile is missed.
	// Narrowed by the bus itself: every other client that comes and goes would wake the bridge
	// for nothing.
	result = sd_bus_add_match(bus, nullptr,
		"type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
		"interface='org.freedesktop.DBus',member='NameOwnerChanged',"
		"arg0namespace='org.mpris.MediaPlayer2'",
		_NameOwnerChanged, this);
	if (result < 0) {
		fprintf(stderr, "%s: cannot watch the players: %s\n", Program(), strerror(-result));
		return B_ERROR;
	}
	_ListPlayers();
	return B_OK;
}

status_t MprisBridge::_CallAsync(BusMessage call,
	std::function<void(sd_bus_message* reply)> answered)
{
	return fBus->CallAsync(std::move(call), kCallTimeout, std::move(answered));
}

BusMessage MprisBridge::_NewCall(const std::string& player, const char* interface,
	const char* method)
{
	BusMessage call;
	sd_bus_message_new_method_call(fBus->Bus(), Out(call), player.c_str(), kPath, interface,
		method);
	return call;
}

void MprisBridge::_ListPlayers()
{
	BusMessage call;
	sd_bus_message_new_method_call(fBus->Bus(), Out(call), kBusName, kBusPath, kBusName,
		"ListNames");
	fListQuestions++;
	status_t status = _CallAsync(std::move(call), [this](sd_bus_message* reply) {
		fListQuestions--;
		_ListAnswered(reply);
		_ServeWaiting();
	});
	if (status != B_OK) {
		fListQuestions--;
		fprintf(stderr, "%s: cannot list the players\n", Program());
	}
}

void MprisBridge::_ListAnswered(sd_bus_message* reply)
{
	{
		const sd_bus_error* error = sd_bus_message_get_error(reply);
		if (error != nullptr) {
			fprintf(stderr, "%s: cannot list the players: %s\n", Program(),
				BusErrorText(error, -sd_bus_message_get_errno(reply)).c_str());
			return;
		}
		if (sd_bus_message_enter_container(reply, 'a', "s") <= 0)
			return;
		const char* name = nullptr;
		while (sd_bus_message_read(reply, "s", &name) > 0) {
			if (StartsWith(name, PlayerList::kPrefix))
				_AskOwner(name);
		}
	}
}

void MprisBridge::_AskOwner(const std::string& name)
{
	BusMessage call;
	sd_bus_message_new_method_call(fBus->Bus(), Out(call), kBusName, kBusPath, kBusName,
		"GetNameOwner");
	if (call == nullptr || sd_bus_message_append(call.get(), "s", name.c_str()) < 0)
		return;
	fListQuestions++;
	status_t status = _CallAsync(std::move(call), [this, name](sd_bus_message* reply) {
		fListQuestions--;
		const char* owner = nullptr;
		if (sd_bus_message_get_error(reply) == nullptr
			&& sd_bus_message_read(reply, "s", &owner) > 0) {
			fPlayers.Add(name, owner);
			if (!_WatchStates())
				_AskStatus(owner);
		}
		_ServeWaiting();
	});
	if (status != B_OK)
		fListQuestions--;
}

void MprisBridge::_AskStatus(const std::string& owner)
{
	BusMessage call = _NewCall(owner, kPropertiesInterface, "Get");
	if (call == nullptr
		|| sd_bus_message_append(call.get(), "ss", kPlayerInterface, "PlaybackStatus") < 0)
		return;
	fStatusQuestions++;
	status_t sent = _CallAsync(std::move(call), [this, owner](sd_bus_message* reply) {
		fStatusQuestions--;
		const char* status = nullptr;
		if (sd_bus_message_get_error(reply) == nullptr
			&& sd_bus_message_read(reply, "v", "s", &status) > 0)
			fPlayers.StatusChanged(owner, status);
		_ServeWaiting();
	});
	if (sent != B_OK)
		fStatusQuestions--;
}

int MprisBridge::_NameOwnerChanged(sd_bus_message* message, void* data, sd_bus_error*)
{
	MprisBridge* bridge = (MprisBridge*)data;
	const char *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
	if (sd_bus_message_read(message, "sss", &name, &oldOwner, &newOwner) < 0
		|| !StartsWith(name, PlayerList::kPrefix))
		return 0;
	if (*newOwner == '\0') {
		bridge->fPlayers.Remove(name);
		bridge->_WatchStates();
	} else {
		bridge->fPlayers.Add(name, newOwner);
		if (!bridge->_WatchStates())
			bridge->_AskStatus(newOwner);
	}
	return 0;
}

bool MprisBridge::_WatchStates()
{
	bool wanted = fPlayers.Watched();
	if (wanted == (fStatesSlot != nullptr))
		return false;
	if (!wanted) {
		fStatesSlot = sd_bus_slot_unref(fStatesSlot);
		return false;
	}
	// Narrowed by the bus itself: every other interface's properties would wake the bridge for
	// nothing. Installed without waiting; the questions below go after it, so that no change
	// after their answers is missed.
	int result = sd_bus_add_match_async(fBus->Bus(), &fStatesSlot,
		"type='signal',path='/org/mpris/MediaPlayer2',"
		"interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
		"arg0='org.mpris.MediaPlayer2.Player'",
		_PropertiesChanged, nullptr, this);
	if (result < 0) {
		fStatesSlot = nullptr;
		fprintf(stderr, "%s: cannot watch the players' states: %s\n", Program(), strerror(-result));
		return false;
	}
	for (const std::string& owner : fPlayers.Owners())
		_AskStatus(owner);
	return true;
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

void MprisBridge::_Request(BMessage* message)
{
	MprisRequest request;
	std::string error;
	if (ReadMprisRequest(*message, Specifiers(), &request, &error) != B_OK) {
		ReplyError(message, error, B_MESSAGE_NOT_UNDERSTOOD);
		return;
	}
	// The message waits here for its player and the player's answer.
	std::unique_ptr<BMessage> held(DetachCurrentMessage());
	if (held == nullptr)
		held = std::make_unique<BMessage>(*message);
	if (!fWaiting.empty() || !_CanChoose(request)) {
		if ((int32)fWaiting.size() >= kMaxWaiting) {
			ReplyError(held.get(), "too many messages wait for the players to answer");
			return;
		}
		fWaiting.push_back(Waiting{request, std::move(held)});
		return;
	}
	_Serve(request, std::move(held));
}

bool MprisBridge::_CanChoose(const MprisRequest& request) const
{
	if (fListQuestions > 0)
		return false;
	return !request.player.empty() || fStatusQuestions == 0 || fPlayers.AnyAnswered();
}

void MprisBridge::_ServeWaiting()
{
	while (!fWaiting.empty() && _CanChoose(fWaiting.front().request)) {
		Waiting next = std::move(fWaiting.front());
		fWaiting.pop_front();
		_Serve(next.request, std::move(next.message));
	}
}

void MprisBridge::_Serve(const MprisRequest& request, std::unique_ptr<BMessage> held)
{
	std::string player;
	if (!fPlayers.Choose(request.player, &player)) {
		if (request.player.empty())
			ReplyError(held.get(), "no media player on the session bus");
		else
			ReplyError(held.get(), "no media player \"" + request.player + "\" on the session bus");
		return;
	}

	fPlayers.Served(player);
	if (request.action == MprisRequest::Action::StepVolume) {
		VolumeSteps& steps = fVolumeSteps[player];
		steps.waiting += request.amount;
		steps.messages.push_back(std::move(held));
		if (!steps.busy)
			_StepVolume(player);
		return;
	}
	BusMessage call;
	const char* what = request.method;
	switch (request.action) {
		case MprisRequest::Action::Call:
			call = _NewCall(player, kPlayerInterface, request.method);
			break;
		case MprisRequest::Action::Seek:
			what = "Seek";
			call = _NewCall(player, kPlayerInterface, "Seek");
			if (call != nullptr)
				sd_bus_message_append(call.get(), "x", (int64_t)request.amount * 1000000);
			break;
		case MprisRequest::Action::SetShuffle:
			what = "Shuffle";
			call = _NewCall(player, kPropertiesInterface, "Set");
			if (call != nullptr)
				sd_bus_message_append(call.get(), "ssv", kPlayerInterface, "Shuffle", "b",
					(int)request.flag);
			break;
		default:
			what = "Loop";
			call = _NewCall(player, kPropertiesInterface, "Set");
			if (call != nullptr)
				sd_bus_message_append(call.get(), "ssv", kPlayerInterface, "LoopStatus", "s",
					request.loop.c_str());
			break;
	}
	auto shared = std::make_shared<std::unique_ptr<BMessage>>(std::move(held));
	status_t status = _CallAsync(std::move(call),
		[this, shared, player, what](
			sd_bus_message* reply) { _Finish(std::move(*shared), player, what, reply); });
	if (status != B_OK)
		_Finish(std::move(*shared), player, what, nullptr);
}

void MprisBridge::_Finish(std::unique_ptr<BMessage> message, const std::string& player,
	const char* what, sd_bus_message* reply)
{
	if (reply == nullptr) {
		ReplyError(message.get(), std::string(what) + " on " + player + ": cannot be sent");
		return;
	}
	const sd_bus_error* error = sd_bus_message_get_error(reply);
	if (error != nullptr) {
		ReplyError(message.get(),
			std::string(what) + " on " + player + ": "
				+ BusErrorText(error, -sd_bus_message_get_errno(reply)));
	} else
		ReplyDone(message.get());
}

void MprisBridge::_StepVolume(const std::string& player)
{
	VolumeSteps& steps = fVolumeSteps[player];
	int32 step = steps.waiting;
	auto messages = std::make_shared<std::vector<std::unique_ptr<BMessage>>>(
		std::move(steps.messages));
	steps.waiting = 0;
	steps.messages.clear();
	steps.busy = true;
	// Ends these steps, and starts those that came meanwhile.
	auto finish = [this, player, messages](sd_bus_message* reply) {
		for (std::unique_ptr<BMessage>& message : *messages)
			_Finish(std::move(message), player, "Volume", reply);
		VolumeSteps& next = fVolumeSteps[player];
		next.busy = false;
		if (!next.messages.empty())
			_StepVolume(player);
		else
			fVolumeSteps.erase(player);
	};
	BusMessage get = _NewCall(player, kPropertiesInterface, "Get");
	if (get != nullptr)
		sd_bus_message_append(get.get(), "ss", kPlayerInterface, "Volume");
	status_t status = _CallAsync(std::move(get),
		[this, player, step, finish](sd_bus_message* reply) {
			double volume = 0;
			if (sd_bus_message_get_error(reply) != nullptr
				|| sd_bus_message_read(reply, "v", "d", &volume) <= 0) {
				finish(reply);
				return;
			}
			// Whole percents, so that steps add up exactly however often a key repeats.
			long percent = std::clamp(std::lround(volume * 100) + (long)step, 0L, 100L);
			BusMessage set = _NewCall(player, kPropertiesInterface, "Set");
			if (set != nullptr)
				sd_bus_message_append(set.get(), "ssv", kPlayerInterface, "Volume", "d",
					percent / 100.0);
			if (_CallAsync(std::move(set), finish) != B_OK)
				finish(nullptr);
		});
	if (status != B_OK)
		finish(nullptr);
}
