#include "RemoteWindow.h"

#include <Application.h>
#include <Button.h>
#include <StringView.h>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

const float kKeyWidth = 84;
const float kKeyHeight = 30;
const float kGap = 8;
const int kColumns = 3;
const int kRows = 9;
const float kStateHeight = 36;

// Codes of the kind an IRman gives: six bytes, the same on every press of one key.
std::array<uint8, 6> Code(uint8 key)
{
	return {0x6b, 0x14, 0x00, 0x00, 0x00, key};
}

// A button that tells the window while the mouse button is held on it, rather than only when it
// is released as a push button does.
class KeyButton : public BButton {
public:
	KeyButton(const RemoteKey& key)
		: BButton(RemoteKeyFrame(key), key.name, key.label, nullptr),
		  fKey(key)
	{
	}

	void MouseDown(BPoint where) override
	{
		BButton::MouseDown(where);
		if (IsTracking())
			_Hold(true);
	}

	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override
	{
		BButton::MouseMoved(where, transit, dragMessage);
		// Off the key the finger is off the button: the repeats stop, and start again on return.
		if (IsTracking())
			_Hold(Bounds().Contains(where));
	}

	void MouseUp(BPoint where) override
	{
		_Hold(false);
		BButton::MouseUp(where);
	}

	void DetachedFromWindow() override
	{
		_Hold(false);
		BButton::DetachedFromWindow();
	}

private:
	void _Hold(bool held)
	{
		if (held == fHeld)
			return;
		fHeld = held;
		if (RemoteWindow* window = dynamic_cast<RemoteWindow*>(Window())) {
			if (held)
				window->KeyDown(fKey);
			else
				window->KeyUp();
		}
	}

	const RemoteKey& fKey;
	bool fHeld = false;
};

BRect WindowFrame(BPoint where)
{
	float width = kColumns * kKeyWidth + (kColumns + 1) * kGap;
	float height = kRows * kKeyHeight + (kRows + 1) * kGap + kStateHeight;
	return BRect(where.x, where.y, where.x + width - 1, where.y + height - 1);
}

} // namespace

const std::vector<RemoteKey>& RemoteKeys()
{
	static const std::vector<RemoteKey> keys = {
		{"power", "Power", 0, 0, Code(0x01)},
		{"mute", "Mute", 2, 0, Code(0x02)},
		{"digit 1", "1", 0, 1, Code(0x11)},
		{"digit 2", "2", 1, 1, Code(0x12)},
		{"digit 3", "3", 2, 1, Code(0x13)},
		{"digit 4", "4", 0, 2, Code(0x14)},
		{"digit 5", "5", 1, 2, Code(0x15)},
		{"digit 6", "6", 2, 2, Code(0x16)},
		{"digit 7", "7", 0, 3, Code(0x17)},
		{"digit 8", "8", 1, 3, Code(0x18)},
		{"digit 9", "9", 2, 3, Code(0x19)},
		{"digit 0", "0", 1, 4, Code(0x10)},
		{"previous", "|<<", 0, 5, Code(0x21)},
		{"play", "Play/Pause", 1, 5, Code(0x22)},
		{"next", ">>|", 2, 5, Code(0x23)},
		{"stop", "Stop", 1, 6, Code(0x24)},
		{"volume up", "Vol +", 0, 7, Code(0x31)},
		{"channel up", "Ch +", 2, 7, Code(0x33)},
		{"volume down", "Vol -", 0, 8, Code(0x32)},
		{"channel down", "Ch -", 2, 8, Code(0x34)},
	};
	return keys;
}

const RemoteKey* FindRemoteKey(const char* name)
{
	for (const RemoteKey& key : RemoteKeys()) {
		if (strcmp(key.name, name) == 0)
			return &key;
	}
	return nullptr;
}

BRect RemoteKeyFrame(const RemoteKey& key)
{
	float left = kGap + key.column * (kKeyWidth + kGap);
	float top = kGap + key.row * (kKeyHeight + kGap);
	return BRect(left, top, left + kKeyWidth - 1, top + kKeyHeight - 1);
}

RemoteWindow::RemoteWindow(BPoint where, std::unique_ptr<VirtualIrman> device)
	// Never the keyboard's: the keys bridge types into the window the user was in, and a click on
	// a key must leave that window focused.
	: BWindow(WindowFrame(where), "Virtual remote", B_TITLED_WINDOW,
		B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_AVOID_FOCUS),
	  fDevice(std::move(device))
{
	for (const RemoteKey& key : RemoteKeys())
		AddChild(new KeyButton(key));
	BRect bounds = Bounds();
	fState = new BStringView(BRect(kGap, bounds.bottom - kStateHeight + kGap / 2,
								 bounds.right - kGap, bounds.bottom - kGap / 2),
		"state", "");
	AddChild(fState);
	_ShowState();

	// The window's own loop answers the probe and keeps the repeats' pace, so nothing else runs
	// beside it.
	fDeviceSource = AddSource(fDevice->Descriptor(), POLLIN, [this](short) { _DeviceReady(); });
	fTimer = AddTimer(B_INFINITE_TIMEOUT, [this] { _TimerFired(); });
}

RemoteWindow::~RemoteWindow()
{
	if (fDeviceSource > 0)
		RemoveSource(fDeviceSource);
	if (fTimer > 0)
		RemoveTimer(fTimer);
}

bool RemoteWindow::QuitRequested()
{
	if (be_app != nullptr)
		be_app->PostMessage(B_QUIT_REQUESTED);
	return true;
}

void RemoteWindow::KeyDown(const RemoteKey& key)
{
	fHeld = &key;
	_Send(key);
	if (fTimer > 0)
		SetTimer(fTimer, system_time() + kRepeatInterval, kRepeatInterval);
}

void RemoteWindow::KeyUp()
{
	fHeld = nullptr;
	if (fTimer > 0)
		SetTimer(fTimer, B_INFINITE_TIMEOUT);
}

void RemoteWindow::_DeviceReady()
{
	fDevice->ReadDevice();
	// Answers are due at once (no delay is ever set here).
	std::string answer;
	while (fDevice->TakeDueAnswer(system_time(), &answer))
		fDevice->Write(reinterpret_cast<const uint8*>(answer.data()), answer.size());
	_ShowState();
}

void RemoteWindow::_TimerFired()
{
	// One code however late the loop came round (the timer skips the ticks it missed): a burst
	// of codes would read as several presses, which the hardware never sends.
	if (fHeld != nullptr)
		_Send(*fHeld);
}

void RemoteWindow::_Send(const RemoteKey& key)
{
	fDevice->Write(key.code.data(), key.code.size());
	fCodesSent++;
}

void RemoteWindow::_ShowState()
{
	if (fDevice->Probes() == fProbesShown)
		return;
	fProbesShown = fDevice->Probes();
	std::string text = fProbesShown == 0
		? std::string("Waiting for Tovaris on ") + fDevice->DevicePath()
		: std::string("Found by Tovaris on ") + fDevice->DevicePath();
	fState->SetText(text.c_str());
}
