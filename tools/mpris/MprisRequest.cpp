/*
 * Turns a scripting message and its specifiers into a request, touching no bus. The specifiers are
 * checked first, then the player and the first other property are picked out, and the message's
 * code decides which remaining fields are filled. A failure leaves its reason in `error` and may
 * leave the request partly filled, so only the returned status tells whether to use it.
 */
#include "MprisRequest.h"

#include <AppDefs.h>
#include <MessageFields.h>

#include <algorithm>
#include <iterator>

namespace {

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

status_t Fail(std::string* error, const std::string& reason)
{
	*error = reason;
	return B_BAD_SCRIPT_SYNTAX;
}

} // namespace

status_t ReadMprisRequest(const BMessage& message, const std::vector<BridgeSpecifier>& specifiers,
	MprisRequest* request, std::string* error)
{
	*request = MprisRequest();
	// An unknown name fails here whatever the message's code, so the branches below meet only the
	// four known ones. The Loop branch at the end relies on it, as it does not test the name.
	for (const BridgeSpecifier& step : specifiers) {
		if (std::find_if(std::begin(kProperties), std::end(kProperties),
				[&](const char* known) { return step.property == known; })
			== std::end(kProperties))
			return Fail(error,
				"no property \"" + step.property
					+ "\" (there are Player, Volume, Shuffle and Loop)");
	}
	if (const BridgeSpecifier* player = FindSpecifier(specifiers, "Player"))
		request->player = player->name;
	const BridgeSpecifier* property = nullptr;
	for (const BridgeSpecifier& step : specifiers) {
		if (step.property != "Player") {
			property = &step;
			break;
		}
	}

	for (const PlayerVerb& verb : kVerbs) {
		if (verb.what != message.what)
			continue;
		// The player's own specifier does not count: 'PLAY' of {"Player", "vlc"} passes, with
		// player "vlc" and method "Play".
		if (property != nullptr)
			return Fail(error,
				CodeText(message.what) + " takes no property \"" + property->property + "\"");
		request->action = MprisRequest::Action::Call;
		request->method = verb.method;
		return B_OK;
	}
	if (message.what == 'SEEK') {
		if (!FindAnyInteger(message, "seconds", &request->amount))
			return Fail(error, "'SEEK' needs an Int32 \"seconds\"");
		request->action = MprisRequest::Action::Seek;
		return B_OK;
	}
	if (message.what != 'BSET' && message.what != B_SET_PROPERTY)
		return Fail(error, "cannot handle the message " + CodeText(message.what));
	if (property == nullptr)
		return Fail(error, "'BSET' needs a property: Volume, Shuffle or Loop");
	if (property->property == "Volume") {
		if (!FindAnyInteger(message, "data", &request->amount))
			return Fail(error, "'BSET' {\"Volume\"} needs an Int32 \"data\", a step in percent");
		request->action = MprisRequest::Action::StepVolume;
		return B_OK;
	}
	if (property->property == "Shuffle") {
		if (message.FindBool("data", &request->flag) != B_OK)
			return Fail(error, "'BSET' {\"Shuffle\"} needs a Bool \"data\"");
		request->action = MprisRequest::Action::SetShuffle;
		return B_OK;
	}
	const char* text = nullptr;
	bool flag = false;
	// A String is tried before a Bool, where true becomes "Playlist" and false "None". With
	// neither, `loop` is still empty from the reset above and fails the check below, which is
	// case-sensitive: "track" is refused.
	if (message.FindString("data", &text) == B_OK)
		request->loop = text;
	else if (message.FindBool("data", &flag) == B_OK)
		request->loop = flag ? "Playlist" : "None";
	if (request->loop != "None" && request->loop != "Track" && request->loop != "Playlist")
		return Fail(error, "'BSET' {\"Loop\"} needs a String \"data\": None, Track or Playlist");
	request->action = MprisRequest::Action::SetLoop;
	return B_OK;
}
