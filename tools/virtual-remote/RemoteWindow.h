// The virtual remote's window: the keys of a typical remote, each with a fixed code, sent to a
// virtual IRman as the hardware sends them: once on the press, then about every 100 ms while
// the mouse button is held on the key.
#pragma once

#include <VirtualIrman.h>
#include <Window.h>

#include <array>
#include <memory>
#include <vector>

class BStringView;

struct RemoteKey {
	const char* name;
	const char* label;
	// Where it sits on the remote, in key widths and heights.
	int column;
	int row;
	std::array<uint8, 6> code;
};

// Every key, in the order the window shows them.
const std::vector<RemoteKey>& RemoteKeys();
// The key named `name` ("play", "digit 5", ...); nullptr for none.
const RemoteKey* FindRemoteKey(const char* name);
// Its frame in the window's coordinates.
BRect RemoteKeyFrame(const RemoteKey& key);

class RemoteWindow : public BWindow {
public:
	// How often a held key's code comes again, as on the IRman's remotes.
	static constexpr bigtime_t kRepeatInterval = 100000;

	// Takes `device`, created already, and answers the probes that come on it.
	RemoteWindow(BPoint where, std::unique_ptr<VirtualIrman> device);
	~RemoteWindow() override;

	// Ends the application with its only window.
	bool QuitRequested() override;

	// The key buttons call these, with the window locked.
	void KeyDown(const RemoteKey& key);
	void KeyUp();

	// The number of codes sent so far; with the window locked.
	int32 CodesSent() const { return fCodesSent; }

private:
	void _DeviceReady();
	void _TimerFired();
	void _Send(const RemoteKey& key);
	void _ShowState();

	std::unique_ptr<VirtualIrman> fDevice;
	int32 fDeviceSource = -1;
	// The repeats' pace while a key is held.
	int32 fTimer = -1;
	const RemoteKey* fHeld = nullptr;
	int32 fCodesSent = 0;
	int32 fProbesShown = -1;
	BStringView* fState = nullptr;
};
