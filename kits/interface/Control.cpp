#include "Control.h"

#include "ControlLook.h"
#include "Window.h"

#include <Message.h>
#include <OS.h>

BControl::BControl(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	: BView(frame, name, resizingMode, flags),
	  BInvoker(message, nullptr, nullptr)
{
	SetLabel(label);
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	SetLowColor(ViewColor());
}

BControl::~BControl()
{
}

void BControl::AttachedToWindow()
{
	BPrivate::AdoptParentColors(this);
	if (!Messenger().IsValid())
		SetTarget(Window());
}

void BControl::MakeFocus(bool focus)
{
	BView::MakeFocus(focus);
	// The mark appears or goes; either way the control looks different now.
	Invalidate();
}

void BControl::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER)) {
		if (IsEnabled()) {
			SetValue(Value() == B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
			Invoke();
		}
		return;
	}
	BView::KeyDown(bytes, numBytes);
}

void BControl::WindowActivated(bool)
{
	if (IsFocus())
		Invalidate();
}

void BControl::SetLabel(const char* label)
{
	fHasLabel = label != nullptr;
	fLabel = label != nullptr ? label : "";
	Invalidate();
}

void BControl::SetValue(int32 value)
{
	if (fValue.exchange(value) != value)
		Invalidate();
}

void BControl::SetEnabled(bool enabled)
{
	if (fEnabled.exchange(enabled) == enabled)
		return;
	// As on the platform, a disabled control is not navigable, and is again once enabled.
	if (!enabled) {
		fNavigableWhenEnabled = (Flags() & B_NAVIGABLE) != 0;
		SetFlags(Flags() & ~B_NAVIGABLE);
	} else if (fNavigableWhenEnabled) {
		SetFlags(Flags() | B_NAVIGABLE);
	}
	Invalidate();
}

status_t BControl::Invoke(BMessage* message)
{
	if (message == nullptr)
		message = Message();
	if (message == nullptr)
		return B_BAD_VALUE;
	BMessage copy(*message);
	copy.AddInt64("when", system_time());
	copy.AddPointer("source", this);
	copy.AddInt32("be:value", Value());
	return BInvoker::Invoke(&copy);
}

bool BControl::_ShowsFocus() const
{
	return IsFocus() && Window() != nullptr && Window()->IsActive();
}

rgb_color BControl::_Base() const
{
	rgb_color base = ViewColor();
	return base == B_TRANSPARENT_COLOR ? ui_color(B_PANEL_BACKGROUND_COLOR) : base;
}
