#include "CheckBox.h"

#include "ControlLook.h"

#include <cmath>

using namespace BPrivate;

namespace {

constexpr float kBoxSize = 12;
constexpr float kLabelGap = 6;

} // namespace

BCheckBox::BCheckBox(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	: BControl(frame, name, label, message, resizingMode, flags)
{
}

BCheckBox::~BCheckBox()
{
}

BRect BCheckBox::_BoxFrame() const
{
	BRect bounds = Bounds();
	float top = std::floor(bounds.top + (bounds.Height() - kBoxSize) / 2);
	return BRect(bounds.left + 1, top, bounds.left + 1 + kBoxSize, top + kBoxSize);
}

void BCheckBox::Draw(BRect)
{
	rgb_color base = _Base();
	bool enabled = IsEnabled();
	BRect box = _BoxFrame();

	// A sunken square: shadow above and left, shine below and right, twice.
	DrawBevel(this, box, LookShadow(base), LookShine());
	box.InsetBy(1, 1);
	DrawBevel(this, box, LookFrame(base, enabled), base);
	box.InsetBy(1, 1);
	rgb_color inside = !enabled ? base
								: (fPressed ? tint_color(base, B_DARKEN_1_TINT) : LookShine());
	SetHighColor(inside);
	FillRect(box);
	if (Value() == B_CONTROL_ON) {
		// The mark: a cross, two pixels wide.
		SetHighColor(enabled ? ui_color(B_CONTROL_TEXT_COLOR) : tint_color(base, B_DARKEN_2_TINT));
		BRect mark = box.InsetByCopy(2, 2);
		StrokeLine(mark.LeftTop(), mark.RightBottom());
		StrokeLine(mark.LeftTop() + BPoint(1, 0), mark.RightBottom() - BPoint(0, 1));
		StrokeLine(mark.LeftBottom(), mark.RightTop());
		StrokeLine(mark.LeftBottom() + BPoint(1, 0), mark.RightTop() + BPoint(0, 1));
	}

	const char* label = Label();
	if (label == nullptr || label[0] == '\0')
		return;
	float x = _BoxFrame().right + kLabelGap;
	float y = CenteredBaseline(this, Bounds());
	SetLowColor(base);
	SetHighColor(LookText(base, enabled));
	DrawString(label, BPoint(x, y));
	if (_ShowsFocus()) {
		SetHighColor(LookFocus());
		StrokeLine(BPoint(x, y + 2), BPoint(x + std::ceil(StringWidth(label)) - 1, y + 2));
	}
}

void BCheckBox::MouseDown(BPoint)
{
	if (!IsEnabled())
		return;
	SetTracking(true);
	fPressed = true;
	Invalidate();
	SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS);
}

void BCheckBox::MouseMoved(BPoint where, uint32, const BMessage*)
{
	if (!IsTracking())
		return;
	bool inside = Bounds().Contains(where);
	if (inside != fPressed) {
		fPressed = inside;
		Invalidate();
	}
}

void BCheckBox::MouseUp(BPoint where)
{
	if (!IsTracking())
		return;
	SetTracking(false);
	fPressed = false;
	Invalidate();
	if (IsEnabled() && Bounds().Contains(where)) {
		SetValue(Value() == B_CONTROL_OFF ? B_CONTROL_ON : B_CONTROL_OFF);
		Invoke();
	}
}
