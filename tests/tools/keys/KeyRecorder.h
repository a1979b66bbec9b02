// A view of the kits that records every key it gets, with the modifiers held, for the tests of
// the keys that tovaris-keys sends through the X server.
#pragma once

#include "WindowTestSupport.h"

#include <string>
#include <vector>

namespace keys_test {

struct TypedKey {
	std::string bytes;
	uint32 modifiers;
};

class KeyRecorder : public BView {
public:
	explicit KeyRecorder(BRect frame) : BView(frame, "keys", B_FOLLOW_ALL, B_WILL_DRAW) {}
	void KeyDown(const char* bytes, int32 numBytes) override
	{
		BMessage* message = Window()->CurrentMessage();
		fKeys.push_back(TypedKey{std::string(bytes, numBytes),
			message != nullptr ? (uint32)message->GetInt32("modifiers", 0) : 0});
	}
	std::vector<TypedKey> fKeys;
};

// A focused window with a recorder, shown and active.
struct RecorderWindow {
	interface_test::RecordingWindow* window = nullptr;
	KeyRecorder* recorder = nullptr;

	bool Open(const char* title)
	{
		window = new interface_test::RecordingWindow(BRect(100, 100, 400, 300), title);
		recorder = new KeyRecorder(BRect(0, 0, 300, 200));
		window->AddChild(recorder);
		interface_test::WithLock(window, [&] { recorder->MakeFocus(); });
		window->Show();
		return tovaris_test::WaitUntil([&] { return window->IsActive(); },
			std::chrono::seconds(10));
	}
	std::vector<TypedKey> Keys()
	{
		std::vector<TypedKey> copy;
		interface_test::WithLock(window, [&] { copy = recorder->fKeys; });
		return copy;
	}
	~RecorderWindow()
	{
		if (window != nullptr)
			interface_test::Close(window);
	}
};

} // namespace keys_test
