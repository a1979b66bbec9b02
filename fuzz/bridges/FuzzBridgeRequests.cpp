// Any bytes as the flattened message a bridge receives: each bridge's reader of its requests
// (the D-Bus call, the player's verb, the volume, the keys) takes it or refuses it with a reason,
// and never reads an item past its size.
#include <BridgeRequest.h>
#include <CallRequest.h>
#include <KeyString.h>
#include <MprisRequest.h>
#include <VolumeRequest.h>

#include <Message.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	BMessage message;
	if (message.Unflatten((const char*)data, (ssize_t)size) != B_OK)
		return 0;
	std::vector<BridgeSpecifier> specifiers;
	std::string error;
	if (ReadSpecifiers(message, &specifiers, &error) != B_OK) {
		if (error.empty())
			__builtin_trap();
		return 0;
	}

	CallRequest call;
	error.clear();
	if (ReadCallRequest(message, &call, &error) != B_OK && error.empty())
		__builtin_trap();

	MprisRequest player;
	error.clear();
	if (ReadMprisRequest(message, specifiers, &player, &error) != B_OK && error.empty())
		__builtin_trap();

	VolumeRequest volume;
	error.clear();
	if (ReadVolumeRequest(message, specifiers, &volume, &error) != B_OK && error.empty())
		__builtin_trap();

	const char* keys = nullptr;
	if (message.FindString("keys", &keys) == B_OK) {
		std::vector<KeyChord> chords;
		error.clear();
		if (ParseKeyString(keys, &chords, &error) != B_OK && error.empty())
			__builtin_trap();
	}
	return 0;
}
