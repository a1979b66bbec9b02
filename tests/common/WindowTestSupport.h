// Fixtures for window tests: a window that records the messages it gets, a view that records
// its hooks, and a way to wait until a window has handled everything posted to it so far.
#pragma once

#include <Application.h>
#include <Message.h>
#include <View.h>
#include <Window.h>
#include <WindowPrivate.h>

#include <TestSupport.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace interface_test {

constexpr uint32 kSync = 'SYNC';

// Messages the window's handlers did not take are kept, under the window's lock.
class RecordingWindow : public BWindow {
public:
	explicit RecordingWindow(BRect frame, const char* title = "Test window",
		uint32 flags = B_NOT_ZOOMABLE)
		: BWindow(frame, title, B_TITLED_WINDOW, flags)
	{
	}

	~RecordingWindow() override
	{
		if (fDeleted != nullptr)
			*fDeleted = true;
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == kSync) {
			fSynced++;
			return;
		}
		fMessages.push_back(*message);
	}

	bool QuitRequested() override
	{
		fQuitRequests++;
		return fAllowQuit;
	}

	void FrameResized(float width, float height) override
	{
		fResized.push_back(BPoint(width, height));
	}

	void FrameMoved(BPoint where) override { fMoved.push_back(where); }
	void WindowActivated(bool active) override { fActivations.push_back(active); }

	std::vector<BMessage> fMessages;
	std::atomic<int32> fSynced{0};
	std::atomic<int32> fQuitRequests{0};
	bool fAllowQuit = true;
	std::atomic<bool>* fDeleted = nullptr;
	std::vector<BPoint> fResized;
	std::vector<BPoint> fMoved;
	std::vector<bool> fActivations;
};

// Waits until the window has dispatched everything that was posted to it before, and what that
// posted in turn (a control's invocation, say): two rounds of the queue.
inline bool WaitIdle(RecordingWindow* window)
{
	for (int round = 0; round < 2; round++) {
		int32 before = window->fSynced.load();
		if (window->PostMessage(kSync) != B_OK)
			return false;
		if (!tovaris_test::WaitUntil([&] { return window->fSynced.load() > before; }))
			return false;
	}
	return true;
}

// Runs `work` with the window locked, from the calling thread.
inline void WithLock(BWindow* window, const std::function<void()>& work)
{
	if (window->Lock()) {
		work();
		window->Unlock();
	}
}

// The count of messages with code `what` the window kept.
inline int32 Count(RecordingWindow* window, uint32 what)
{
	int32 count = 0;
	WithLock(window, [&] {
		for (const BMessage& message : window->fMessages)
			count += message.what == what ? 1 : 0;
	});
	return count;
}

inline void Post(BWindow* window, const BMessage& message)
{
	BMessage copy(message);
	window->PostMessage(&copy, window);
}

inline void Click(BWindow* window, BPoint where, BPoint releaseAt)
{
	using BPrivate::WindowAccess;
	Post(window, WindowAccess::MouseMessage(B_MOUSE_DOWN, where, B_PRIMARY_MOUSE_BUTTON));
	Post(window, WindowAccess::MouseMessage(B_MOUSE_MOVED, releaseAt, B_PRIMARY_MOUSE_BUTTON));
	Post(window, WindowAccess::MouseMessage(B_MOUSE_UP, releaseAt, 0));
}

inline void Click(BWindow* window, BPoint where)
{
	Click(window, where, where);
}

inline void Type(BWindow* window, const char* bytes, uint32 modifiers = 0)
{
	Post(window, BPrivate::WindowAccess::KeyMessage(bytes, modifiers));
}

// Quits a window from the test's thread and waits until it is gone.
inline void Close(BWindow* window)
{
	if (window->Lock())
		window->Quit();
}

// A view that counts its hooks; read the counts with the window locked.
class ProbeView : public BView {
public:
	ProbeView(BRect frame, const char* name, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS)
		: BView(frame, name, resizingMode, flags)
	{
	}

	void AttachedToWindow() override { fEvents.push_back("attached"); }
	void AllAttached() override { fEvents.push_back("all attached"); }
	void DetachedFromWindow() override { fEvents.push_back("detached"); }
	void Draw(BRect update) override
	{
		fDraws++;
		fLastUpdate = update;
	}
	void MouseDown(BPoint where) override
	{
		fMouseDowns++;
		fLastMouse = where;
	}
	void MouseUp(BPoint where) override
	{
		fMouseUps++;
		fLastMouse = where;
	}
	void KeyDown(const char* bytes, int32 numBytes) override
	{
		fKeys += std::string(bytes, numBytes);
		BView::KeyDown(bytes, numBytes);
	}
	void FrameResized(float width, float height) override
	{
		fResized.push_back(BPoint(width, height));
	}
	void FrameMoved(BPoint where) override { fMoved.push_back(where); }
	void WindowActivated(bool active) override { fActivations.push_back(active); }
	void Pulse() override { fPulses++; }

	std::vector<std::string> fEvents;
	int32 fDraws = 0;
	BRect fLastUpdate;
	int32 fMouseDowns = 0;
	int32 fMouseUps = 0;
	BPoint fLastMouse;
	std::string fKeys;
	std::vector<BPoint> fResized;
	std::vector<BPoint> fMoved;
	std::vector<bool> fActivations;
	std::atomic<int32> fPulses{0};
};

} // namespace interface_test
