#include "InputRouter.h"

#include "HostWindow.h"
#include "ToolTipWindow.h"
#include "View.h"
#include "Window.h"

#include <AppDefs.h>
#include <Message.h>

#include <cstring>

namespace BPrivate {

namespace {

// How long the pointer rests on a view before its tooltip shows.
const bigtime_t kToolTipDelay = 500000;
// Below the pointer, clear of its arrow.
const BPoint kToolTipOffset(0, 20);

} // namespace

InputRouter::~InputRouter()
{
	if (fToolTipWindow != nullptr && BLooper::IsValid(fToolTipWindow) && fToolTipWindow->Lock())
		fToolTipWindow->Quit();
}

void InputRouter::_ToolTipHovered(BView* view)
{
	if (view == fToolTipView.Get())
		return;
	HideToolTip();
	fToolTipView.Reset();
	if (view != nullptr && view->ToolTipText()[0] != '\0') {
		fToolTipView = ViewHandle(view);
		_ArmToolTip(system_time() + kToolTipDelay);
	}
}

void InputRouter::_ArmToolTip(bigtime_t when)
{
	if (fToolTipTimer > 0)
		fWindow->SetTimer(fToolTipTimer, when);
	else if (when != B_INFINITE_TIMEOUT)
		fToolTipTimer = fWindow->AddTimer(when, [this] { _ShowToolTip(); });
}

void InputRouter::_ShowToolTip()
{
	BView* view = fToolTipView.Get();
	if (view == nullptr || view->ToolTipText()[0] == '\0' || fMouseButtons != 0)
		return;
	BPoint where = fWindow->Frame().LeftTop() + fMousePosition + kToolTipOffset;
	if (fToolTipWindow != nullptr && !BLooper::IsValid(fToolTipWindow))
		fToolTipWindow = nullptr;
	if (fToolTipWindow == nullptr) {
		// Made locked by this thread; its first Show hands the lock to its own thread.
		fToolTipWindow = new ToolTipWindow();
		fToolTipWindow->ShowText(view->ToolTipText(), where);
	} else if (fToolTipWindow->Lock()) {
		fToolTipWindow->ShowText(view->ToolTipText(), where);
		fToolTipWindow->Unlock();
	}
}

void InputRouter::HideToolTip()
{
	_ArmToolTip(B_INFINITE_TIMEOUT);
	if (fToolTipWindow != nullptr && BLooper::IsValid(fToolTipWindow) && fToolTipWindow->Lock()) {
		fToolTipWindow->HideText();
		fToolTipWindow->Unlock();
	}
}

void InputRouter::HandleMouse(BMessage* message)
{
	BPoint where;
	if (FindPointField(message, "where", &where) != B_OK)
		return;
	fMousePosition = where;
	fMouseButtons = (uint32)message->GetInt32("buttons", (int32)fMouseButtons);
	int32 token;
	bool hasToken = message->FindInt32("_view_token", &token) == B_OK;
	const ViewRegistry* registry = fWindow->fViewRegistry.get();
	// The grabbing view went away during the press: the rest of the press goes nowhere.
	bool lost = fPressLost || (fGrab.IsSet() && !fGrab);

	switch (message->what) {
		case B_MOUSE_DOWN: {
			// A click hides the tooltip, and it does not come back until the pointer leaves.
			HideToolTip();
			fPressLost = false;
			BView* view = hasToken ? registry->Find(token) : fWindow->FindView(where);
			if (view == nullptr) {
				fPressLost = hasToken;
				return;
			}
			ViewHandle target(view);
			_UpdateHover(where, view);
			if (!target)
				return;
			fGrab.Reset();
			view->fEventMask = 0;
			view->MouseDown(view->ConvertFromWindow(where));
			if (target && (view->fEventMask & B_POINTER_EVENTS))
				fGrab = target;
			return;
		}
		case B_MOUSE_UP: {
			BView* view = fGrab.Get();
			if (view == nullptr && !lost)
				view = fWindow->FindView(where);
			if (fMouseButtons == 0) {
				fGrab.Reset();
				fPressLost = false;
			}
			if (view != nullptr)
				view->MouseUp(view->ConvertFromWindow(where));
			return;
		}
		case B_MOUSE_MOVED: {
			bool exited = message->GetBool("be:window_exited", false);
			BView* under = exited ? nullptr : fWindow->FindView(where);
			if (lost && fMouseButtons != 0) {
				fHover = ViewHandle(under);
				return;
			}
			BView* grab = fGrab.Get();
			if (grab == nullptr) {
				_UpdateHover(where, under);
				return;
			}
			bool wasInside = fHover.Get() == grab;
			bool inside = under == grab;
			fHover = ViewHandle(under);
			uint32 transit = inside ? (wasInside ? B_INSIDE_VIEW : B_ENTERED_VIEW)
									: (wasInside ? B_EXITED_VIEW : B_OUTSIDE_VIEW);
			grab->MouseMoved(grab->ConvertFromWindow(where), transit, nullptr);
			return;
		}
		case B_MOUSE_WHEEL_CHANGED: {
			BView* view = hasToken ? registry->Find(token) : fWindow->FindView(where);
			if (view != nullptr)
				view->MessageReceived(message);
			return;
		}
	}
}

void InputRouter::_UpdateHover(BPoint where, BView* view)
{
	BView* previous = fHover.Get();
	if (view == previous) {
		if (view != nullptr)
			view->MouseMoved(view->ConvertFromWindow(where), B_INSIDE_VIEW, nullptr);
		return;
	}
	ViewHandle entered(view);
	fHover = entered;
	_ToolTipHovered(view);
	if (previous != nullptr)
		previous->MouseMoved(previous->ConvertFromWindow(where), B_EXITED_VIEW, nullptr);
	// The exit hook may have removed the view the pointer entered.
	if (BView* target = entered.Get())
		target->MouseMoved(target->ConvertFromWindow(where), B_ENTERED_VIEW, nullptr);
}

void InputRouter::HandleKeyDown(BMessage* message)
{
	const char* bytes = nullptr;
	if (message->FindString("bytes", &bytes) != B_OK || bytes[0] == '\0')
		return;
	uint32 modifiers = (uint32)message->GetInt32("modifiers", 0);
	if ((modifiers & (B_COMMAND_KEY | B_CONTROL_KEY)) && fWindow->_HandleShortcut(message))
		return;
	if (BView* focus = Focus()) {
		focus->KeyDown(bytes, (int32)strlen(bytes));
		return;
	}
	NavigateOnTab(bytes, (int32)strlen(bytes), modifiers);
}

void InputRouter::HandleKeyUp(BMessage* message)
{
	const char* bytes = nullptr;
	if (message->FindString("bytes", &bytes) != B_OK || bytes[0] == '\0')
		return;
	if (BView* focus = Focus())
		focus->KeyUp(bytes, (int32)strlen(bytes));
}

bool InputRouter::NavigateOnTab(const char* bytes, int32 numBytes, uint32 modifiers)
{
	if (numBytes != 1 || bytes[0] != B_TAB
		|| (modifiers & (B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY)))
		return false;
	_Navigate((modifiers & B_SHIFT_KEY) != 0);
	return true;
}

void InputRouter::_Navigate(bool backwards)
{
	// Disabled controls are not B_NAVIGABLE, as on the platform, so the flag is the whole rule.
	BView* focus = Focus();
	std::vector<BView*> candidates;
	for (BView* view : fWindow->_ViewsInOrder()) {
		if (((view->Flags() & B_NAVIGABLE) && !view->IsHidden(nullptr)) || view == focus)
			candidates.push_back(view);
	}
	int32 count = (int32)candidates.size();
	int32 current = -1;
	for (int32 i = 0; i < count; i++) {
		if (candidates[i] == focus)
			current = i;
	}
	for (int32 step = 1; step <= count; step++) {
		int32 index;
		if (current < 0)
			index = backwards ? count - step : step - 1;
		else
			index = ((current + (backwards ? -step : step)) % count + count) % count;
		if (candidates[index] != focus) {
			candidates[index]->MakeFocus(true);
			return;
		}
	}
}

} // namespace BPrivate
