#include "PopupWindow.h"

#include <FingerPrint.h>
#include <MessageCodes.h>

#include <AppDefs.h>
#include <Autolock.h>
#include <InterfaceDefs.h>
#include <TypeConstants.h>

#include <cstring>

namespace {

const size_t kCodeLength = sizeof(PopupWindow::fingerPrint);
static_assert(kCodeLength == kFingerPrintLength);

} // namespace

// The handler of the events PostEvent queued: the popup does with them what it does with any,
// then counts them passed on.
class PopupWindow::Relay : public BHandler {
public:
	explicit Relay(PopupWindow* popup) : BHandler("event relay"), fPopup(popup) {}

	void MessageReceived(BMessage* message) override
	{
		fPopup->MessageReceived(message);
		std::lock_guard<std::mutex> lock(fPopup->fRelayLock);
		fPopup->fQueued--;
	}

private:
	PopupWindow* fPopup;
};

PopupWindow::PopupWindow(BRect frame, window_look look, window_feel feel, uint32 flags,
	uint32 workspaces)
	: BWindow(frame, "Press a key on the remote control...", look, feel, flags, workspaces)
{
	view = new PopupView(Bounds(), B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	view->SetViewColor(200, 200, 200);
	AddChild(view);
	fRelay = new Relay(this);
	AddHandler(fRelay);
}

PopupWindow::~PopupWindow()
{
	RemoveHandler(fRelay);
	delete fRelay;
	delete function;
}

void PopupWindow::StartHidden()
{
	Show();
	if (Lock()) {
		Hide();
		Unlock();
	}
}

void PopupWindow::SetHandler(BHandler* target, BLooper* targetLooper)
{
	handler = target;
	looper = targetLooper;
	std::lock_guard<std::mutex> lock(fRelayLock);
	fRelayHandler = target;
	fRelayLooper = targetLooper;
}

status_t PopupWindow::PostEvent(BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	std::lock_guard<std::mutex> lock(fRelayLock);
	bool passOn = message->what == kMsgKeyPressed || message->what == kMsgKeyReleased;
	if (passOn && fAsleep && fQueued == 0 && fRelayLooper != nullptr)
		return fRelayLooper->PostMessage(message, fRelayHandler, nullptr);
	status_t status = PostMessage(message, fRelay, nullptr);
	if (status == B_OK)
		fQueued++;
	return status;
}

void PopupWindow::_FunctionChanged()
{
	std::lock_guard<std::mutex> lock(fRelayLock);
	fAsleep = function == nullptr;
}

void PopupWindow::SendMsg(BMessage* message)
{
	if (looper != nullptr)
		looper->PostMessage(message, handler, nullptr);
}

void PopupWindow::SendMsg(int32 what)
{
	BMessage message(what);
	SendMsg(&message);
}

void PopupWindow::DispatchMessage(BMessage* message, BHandler* target)
{
	const uint32 chord = B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY | B_SHIFT_KEY;
	const char* bytes = nullptr;
	if (message->what == B_KEY_DOWN && message->FindString("bytes", &bytes) == B_OK
		&& bytes[0] == B_ESCAPE && bytes[1] == '\0'
		&& !((uint32)message->GetInt32("modifiers", 0) & chord)) {
		PostMessage(kMsgTeachCancel, this);
		return;
	}
	BWindow::DispatchMessage(message, target);
}

void PopupWindow::MessageReceived(BMessage* message)
{
	BMessage copy(*message);
	switch (message->what) {
		case kMsgKeyPressed:
			GetFingerPrint(message);
			SendMsg(&copy);
			break;
		case kMsgKeyReleased:
			SendMsg(&copy);
			break;
		case kMsgReceiverFound:
			view->IrReceiverIsFound();
			view->SetText(nullptr);
			SendMsg(&copy);
			break;
		case kMsgReceiverLost:
			// The popup's text goes back to what it says before a receiver is found.
			view->receiverFound = false;
			view->SetText(nullptr);
			SendMsg(&copy);
			break;
		case kMsgTeachOkay:
			SendFunctionMsg();
			PostMessage(B_QUIT_REQUESTED, this);
			break;
		case kMsgTeachCancel:
			PostMessage(B_QUIT_REQUESTED, this);
			break;
		default:
			BWindow::MessageReceived(message);
			break;
	}
}

void PopupWindow::GetFingerPrint(BMessage* message)
{
	const uint8* data = FindFingerPrint(message);
	if (data == nullptr) {
		fingerPrintValid = false;
		return;
	}
	if (fingerPrintValid && memcmp(data, fingerPrint, kCodeLength) == 0)
		equalCount++;
	else
		equalCount = 1;
	memcpy(fingerPrint, data, kCodeLength);
	fingerPrintValid = true;
	if (IsHidden() || function == nullptr)
		return;
	view->SetText(fingerPrint);
	bool again = BoundToSameFunction(fingerPrint);
	view->SetBoundTitles(TitlesBoundTo(fingerPrint), again);
	// The same binding twice is a choice the user makes with Okay, never a key held too long.
	if (view->AutoOk() && equalCount > 2 && !again)
		PostMessage(kMsgTeachOkay, this);
}

void PopupWindow::SetBoundKeys(std::vector<BoundKey> keys)
{
	boundKeys = std::move(keys);
}

bool PopupWindow::BoundToSameFunction(const uchar* key) const
{
	for (const BoundKey& bound : boundKeys) {
		if (bound.sameFunction && memcmp(bound.key.data(), key, bound.key.size()) == 0)
			return true;
	}
	return false;
}

std::string PopupWindow::TitlesBoundTo(const uchar* key) const
{
	std::string titles;
	for (const BoundKey& bound : boundKeys) {
		if (memcmp(bound.key.data(), key, bound.key.size()) != 0)
			continue;
		if (!titles.empty())
			titles += ", ";
		titles += bound.title;
	}
	return titles;
}

void PopupWindow::SendFunctionMsg()
{
	BAutolock lock(dataLock);
	if (!lock.IsLocked() || function == nullptr || looper == nullptr || !fingerPrintValid)
		return;
	BMessage message(kMsgBindKey);
	AddFingerPrint(&message, fingerPrint);
	message.AddPointer("FunctionPointer", function);
	if (looper->PostMessage(&message, handler, nullptr) == B_OK) {
		function = nullptr;
		_FunctionChanged();
	}
}

void PopupWindow::SetFunction(FunctionNode* source)
{
	// The window before dataLock, as everywhere, also for a caller that did not lock it.
	if (!Lock())
		return;
	if (dataLock.Lock()) {
		if (source != nullptr) {
			delete function;
			function = new FunctionNode(*source);
			_FunctionChanged();
			fingerPrintValid = false;
			view->SetText(nullptr);
		}
		dataLock.Unlock();
	}
	Unlock();
}

void PopupWindow::Hide()
{
	if (!Lock())
		return;
	bool locked = dataLock.Lock();
	if (locked) {
		delete function;
		function = nullptr;
		_FunctionChanged();
	}
	fingerPrintValid = false;
	view->SetText(nullptr);
	if (!IsHidden())
		BWindow::Hide();
	if (locked)
		dataLock.Unlock();
	Unlock();
}

bool PopupWindow::QuitRequested()
{
	Hide();
	return false;
}
