#include "VolumeRequest.h"

#include <AppDefs.h>
#include <MessageFields.h>

#include <algorithm>
#include <cstring>

namespace {

// The codes configurations send ('BSET' as the worked example "Louder" does); the platform's
// own property codes are taken as well.
constexpr uint32 kSetCode = 'BSET';
constexpr uint32 kGetCode = 'BGET';

status_t Fail(std::string* error, const std::string& reason)
{
	*error = reason;
	return B_BAD_SCRIPT_SYNTAX;
}

} // namespace

std::string VolumeRequest::ServerName() const
{
	if (!deviceName.empty())
		return deviceName;
	return device == Device::Sink ? "@DEFAULT_SINK@" : "@DEFAULT_SOURCE@";
}

status_t ReadVolumeRequest(const BMessage& message, VolumeRequest* request, std::string* error)
{
	std::vector<BridgeSpecifier> specifiers;
	if (status_t status = ReadSpecifiers(message, &specifiers, error); status != B_OK) {
		*request = VolumeRequest();
		return status;
	}
	return ReadVolumeRequest(message, specifiers, request, error);
}

status_t ReadVolumeRequest(const BMessage& message, const std::vector<BridgeSpecifier>& specifiers,
	VolumeRequest* request, std::string* error)
{
	*request = VolumeRequest();
	std::string property;
	bool haveDevice = false;
	for (const BridgeSpecifier& specifier : specifiers) {
		const char* name = specifier.property.c_str();
		if (strcmp(name, "Sink") == 0 || strcmp(name, "Source") == 0) {
			if (haveDevice)
				return Fail(error, "more than one device specifier");
			haveDevice = true;
			request->device = strcmp(name, "Sink") == 0 ? VolumeRequest::Device::Sink
														: VolumeRequest::Device::Source;
			if (specifier.what == B_NAME_SPECIFIER)
				request->deviceName = specifier.name;
			else if (specifier.what != B_DIRECT_SPECIFIER)
				return Fail(error,
					std::string("a ") + name + " is named, or the default one is meant");
		} else if (strcmp(name, "Volume") == 0 || strcmp(name, "Muted") == 0) {
			if (!property.empty())
				return Fail(error, "more than one property");
			if (specifier.what != B_DIRECT_SPECIFIER)
				return Fail(error, std::string("the ") + name + " property takes no index or name");
			property = name;
		} else {
			return Fail(error, std::string("no property \"") + name + "\"");
		}
	}

	switch (message.what) {
		case kSetCode:
		case B_SET_PROPERTY:
			if (property == "Volume") {
				if (!FindAnyInteger(message, "data", &request->step))
					return Fail(error,
						"setting the volume needs an integer \"data\" step in percent");
				request->action = VolumeRequest::Action::StepVolume;
				request->boost = message.GetBool("boost", false);
				return B_OK;
			}
			if (property == "Muted") {
				if (message.FindBool("data", &request->muted) != B_OK)
					return Fail(error, "setting Muted needs a Bool \"data\"");
				request->action = VolumeRequest::Action::SetMuted;
				return B_OK;
			}
			return Fail(error, "set what: Volume or Muted");
		case kGetCode:
		case B_GET_PROPERTY:
			if (property.empty())
				return Fail(error, "get what: Volume or Muted");
			request->action = property == "Volume" ? VolumeRequest::Action::GetVolume
												   : VolumeRequest::Action::GetMuted;
			return B_OK;
		case 'MUTE':
			if (property == "Volume")
				return Fail(error, "MUTE toggles Muted, not Volume");
			request->action = VolumeRequest::Action::ToggleMuted;
			return B_OK;
		default:
			return Fail(error, "a message this bridge does not understand");
	}
}

uint32_t SteppedVolume(uint32_t volume, int32 percent, int32 limitPercent, uint32_t norm)
{
	int64_t delta = ((int64_t)percent * norm + (percent < 0 ? -50 : 50)) / 100;
	int64_t result = (int64_t)volume + delta;
	if (result < 0)
		return 0;
	int64_t limit = (int64_t)limitPercent * norm / 100;
	if (delta > 0 && result > limit)
		result = std::max<int64_t>(limit, volume);
	return (uint32_t)std::min<int64_t>(result, UINT32_MAX);
}

int32 VolumePercent(uint32_t volume, uint32_t norm)
{
	return (int32)(((uint64_t)volume * 100 + norm / 2) / norm);
}
