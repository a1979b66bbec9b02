// The teach popup: the receiver link's target, which passes every key, release and receiver-found
// event on to the main window and counts equal codes in a row; shown for a function in teach
// mode, it captures a key and sends the main window the teach result.
//
// Lock order, where several are held: the main window, this window, dataLock. The popup never
// locks the main window; it only posts to it.
#pragma once

#include "PopupView.h"

#include <FunctionNode.h>

#include <Handler.h>
#include <Locker.h>
#include <Looper.h>
#include <Message.h>
#include <Window.h>

#include <array>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// A binding already in the table, as the popup is told of it.
struct BoundKey {
	std::array<uchar, 6> key = {};
	// The function's title.
	std::string title;
	// Its function does what the one being taught does: teaching the key again only adds a
	// second binding that undoes the first (a toggle run twice), so it is never automatic.
	bool sameFunction = false;
};

class PopupWindow : public BWindow {
public:
	PopupWindow(BRect frame, window_look look, window_feel feel, uint32 flags, uint32 workspaces);
	// Deletes a function copy that was not sent.
	~PopupWindow() override;
	// Escape, whichever control has the focus, does what "Cancel" does.
	void DispatchMessage(BMessage* message, BHandler* handler) override;
	void MessageReceived(BMessage* message) override;
	// Only hides the popup: it lives until the application quits.
	bool QuitRequested() override;
	// Forgets the function and the capture and hides the window. A popup that is hidden already
	// stays hidden once: a second hide (a late "Okay", the close box) must not take one Show()
	// more to bring it back.
	void Hide() override;

	// As start-up makes it: its thread running, the window hidden.
	void StartHidden();

	// The target of relayed events and teach results (not owned); while `looper` is null,
	// nothing is sent.
	void SetHandler(BHandler* handler, BLooper* looper);
	// Takes a receiver event from any thread, as PostMessage does. While nothing is taught and
	// no event it took is still on its way through the popup, a key or a release goes to the
	// target at once: the popup's thread stays asleep, and the target sees the events in the
	// order they came. Everything else, and every event while teaching, goes through the popup.
	status_t PostEvent(BMessage* message);
	// Posts a copy; the caller keeps `message`.
	void SendMsg(BMessage* message);
	void SendMsg(int32 what);
	// Takes a deep copy of `function` (the caller keeps its own) and restarts the capture.
	void SetFunction(FunctionNode* function);
	// Sends 951 with the captured code and the function copy, which the main window owns from
	// then on; nothing without a function, a target or a captured code.
	void SendFunctionMsg();
	void GetFingerPrint(BMessage* message);
	// What is bound already, so that a key being taught that has bindings says so, in table
	// order.
	void SetBoundKeys(std::vector<BoundKey> keys);
	// The titles bound to the key, joined by ", "; "" when it has none.
	std::string TitlesBoundTo(const uchar* key) const;
	// Whether the key is bound to the function being taught already.
	bool BoundToSameFunction(const uchar* key) const;

	BLocker dataLock;
	BHandler* handler = nullptr;
	BLooper* looper = nullptr;
	// Owned.
	FunctionNode* function = nullptr;
	PopupView* view = nullptr;
	uchar fingerPrint[6] = {};
	int32 equalCount = 0;
	bool fingerPrintValid = false;
	std::vector<BoundKey> boundKeys;

private:
	class Relay;

	// Called whenever `function` changes.
	void _FunctionChanged();

	Relay* fRelay = nullptr;
	// Guards the three below, and orders events handed on at once against those queued.
	std::mutex fRelayLock;
	// Nothing to teach: a key or a release needs nothing of the popup.
	bool fAsleep = true;
	// Events PostEvent queued that the popup has not passed on yet.
	int32 fQueued = 0;
	BHandler* fRelayHandler = nullptr;
	BLooper* fRelayLooper = nullptr;
};
