// The text of a 'KEYS' message, as any sender may write it.
#include <KeyString.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::vector<KeyChord> chords;
	std::string error;
	if (ParseKeyString(std::string((const char*)data, size), &chords, &error) == B_OK) {
		if (chords.empty() || chords.size() > kMaxChords)
			__builtin_trap();
		for (const KeyChord& chord : chords) {
			if (chord.empty() || chord.size() > kMaxKeysPerChord)
				__builtin_trap();
		}
	} else if (error.empty()) {
		__builtin_trap();
	}
	return 0;
}
