#include "Button.h"

#include "ControlLook.h"

#include <cmath>

using namespace BPrivate;

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	: BControl(frame, name, label, message, resizingMode, flags)
{
}

BButton::~BButton()
{
}

void BButton::Draw(BRect)
{
	rgb_color base = _Base();
	bool enabled = IsEnabled();
	bool pressed = Value() == B_CONTROL_ON;
	BRect rect = Bounds();

	SetHighColor(LookFrame(base, enabled));
	StrokeRect(rect);
	rect.InsetBy(1, 1);
	rgb_color face;
	if (!enabled) {
		face = base;
		DrawBevel(this, rect, tint_color(base, B_LIGHTEN_1_TINT),
			tint_color(base, B_DARKEN_1_TINT));
	} else if (pressed) {
		face = tint_color(base, B_DARKEN_1_TINT);
		DrawBevel(this, rect, LookShadow(base), tint_color(base, B_LIGHTEN_1_TINT));
	} else {
		face = tint_color(base, B_LIGHTEN_1_TINT);
		DrawBevel(this, rect, LookShine(), LookShadow(base));
	}
	rect.InsetBy(1, 1);
	SetHighColor(face);
	FillRect(rect);

	const char* label = Label();
	if (label == nullptr || label[0] == '\0')
		return;
	float width = StringWidth(label);
	BRect bounds = Bounds();
	float x = std::floor(bounds.left + (bounds.Width() + 1 - width) / 2);
	float y = CenteredBaseline(this, bounds);
	SetLowColor(face);
	SetHighColor(LookText(base, enabled));
	DrawString(label, BPoint(x, y));
	if (_ShowsFocus()) {
		// The platform's focus mark: the label underlined in the navigation colour.
		SetHighColor(LookFocus());
		StrokeLine(BPoint(x, y + 2), BPoint(x + std::ceil(width) - 1, y + 2));
	}
}

void BButton::MouseDown(BPoint)
{
	if (!IsEnabled())
		return;
	SetTracking(true);
	SetValue(B_CONTROL_ON);
	SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
}

void BButton::MouseMoved(BPoint where, uint32, const BMessage*)
{
	if (!IsTracking())
		return;
	// The button looks pressed only while the pointer is over it.
	SetValue(Bounds().Contains(where) ? B_CONTROL_ON : B_CONTROL_OFF);
}

void BButton::MouseUp(BPoint where)
{
	if (!IsTracking())
		return;
	SetTracking(false);
	SetValue(B_CONTROL_OFF);
	if (IsEnabled() && Bounds().Contains(where))
		Invoke();
}

void BButton::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes == 1 && (bytes[0] == B_SPACE || bytes[0] == B_ENTER)) {
		if (IsEnabled())
			Invoke();
		return;
	}
	BView::KeyDown(bytes, numBytes);
}
