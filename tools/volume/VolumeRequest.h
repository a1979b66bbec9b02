// What a scripting message asks of the sound server, read from the message alone, so that the
// rules of the bridge's suite are testable without a server.
#pragma once

#include <BridgeRequest.h>
#include <Message.h>

#include <cstdint>
#include <string>
#include <vector>

// Percent of the server's normal volume (PA_VOLUME_NORM is 100 %).
constexpr int32 kVolumeLimitPercent = 100;
constexpr int32 kBoostedVolumeLimitPercent = 150;

struct VolumeRequest {
	enum class Device { Sink, Source };
	enum class Action { StepVolume, GetVolume, SetMuted, ToggleMuted, GetMuted };

	Action action = Action::GetVolume;
	Device device = Device::Sink;
	// Empty for the default output or input.
	std::string deviceName;
	int32 step = 0;
	bool muted = false;
	bool boost = false;

	// The server's name for the device: a given name, or the default one.
	std::string ServerName() const;
	const char* DeviceWord() const { return device == Device::Sink ? "output" : "input"; }
};

// Reads `message` as the suite of the bridge ('BSET' and 'BGET' stand for the platform's
// B_SET_PROPERTY and B_GET_PROPERTY too): 'BSET' {"Volume"} with an integer "data" step in
// percent (and a Bool "boost" for up to 150 %), 'BSET' {"Muted"} with a Bool "data", 'MUTE'
// to toggle, 'BGET' of either; {"Sink", name} or {"Source"[, name]} picks the device.
// B_BAD_SCRIPT_SYNTAX with the reason in `error` for anything else.
status_t ReadVolumeRequest(const BMessage& message, VolumeRequest* request, std::string* error);
// The same with the message's specifiers read already.
status_t ReadVolumeRequest(const BMessage& message, const std::vector<BridgeSpecifier>& specifiers,
	VolumeRequest* request, std::string* error);

// One channel's volume (in the server's units, `norm` being 100 %) after a step of `percent`:
// never below 0; a raise stops at `limitPercent` but never lowers a volume already above it.
uint32_t SteppedVolume(uint32_t volume, int32 percent, int32 limitPercent, uint32_t norm);

// The volume in whole percent of `norm`, rounded to the nearest.
int32 VolumePercent(uint32_t volume, uint32_t norm);
