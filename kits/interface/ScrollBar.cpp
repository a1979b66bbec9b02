#include "ScrollBar.h"

#include "ControlLook.h"
#include "Pixels.h"
#include "ViewHandle.h"
#include "Window.h"

#include <AppDefs.h>
#include <Message.h>

#include <algorithm>
#include <cmath>

using namespace BPrivate;

namespace {

// The shortest thumb, so that it can still be grabbed in a long list.
constexpr float kMinThumbLength = 12;
// Notches of the wheel scroll by three small steps, as desktop lists do.
constexpr float kWheelSteps = 3;

} // namespace

BScrollBar::BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
	orientation direction)
	: BView(frame, name,
		direction == B_VERTICAL ? B_FOLLOW_RIGHT | B_FOLLOW_TOP_BOTTOM
								: B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM,
		B_WILL_DRAW | B_FRAME_EVENTS),
	  fOrientation(direction),
	  fMin(min),
	  fMax(std::max(min, max)),
	  fValue(min)
{
	SetViewColor(tint_color(ui_color(B_PANEL_BACKGROUND_COLOR), B_DARKEN_1_TINT));
	SetTarget(target);
}

BScrollBar::~BScrollBar()
{
	_Unlink();
}

void BScrollBar::_Unlink()
{
	if (fTarget == nullptr)
		return;
	BScrollBar*& link = fOrientation == B_VERTICAL ? fTarget->fVerticalScrollBar
												   : fTarget->fHorizontalScrollBar;
	if (link == this)
		link = nullptr;
	fTarget = nullptr;
}

void BScrollBar::SetTarget(BView* target)
{
	if (target == fTarget)
		return;
	_Unlink();
	if (target == nullptr)
		return;
	BScrollBar*& link = fOrientation == B_VERTICAL ? target->fVerticalScrollBar
												   : target->fHorizontalScrollBar;
	// A view has one bar of each orientation: the one it had lets go of it.
	if (link != nullptr)
		link->fTarget = nullptr;
	link = this;
	fTarget = target;
}

void BScrollBar::SetTarget(const char* targetName)
{
	// Only a view of the same window can be named, as on the platform.
	if (targetName == nullptr || Window() == nullptr)
		return;
	SetTarget(Window()->FindView(targetName));
}

// ---- value and range ----

void BScrollBar::SetValue(float value)
{
	value = std::clamp(value, fMin, fMax);
	if (value == fValue)
		return;
	fValue = value;
	Invalidate();
	ValueChanged(value);
}

void BScrollBar::ValueChanged(float newValue)
{
	if (fTarget == nullptr)
		return;
	BRect bounds = fTarget->Bounds();
	if (fOrientation == B_VERTICAL)
		fTarget->ScrollTo(bounds.left, newValue);
	else
		fTarget->ScrollTo(newValue, bounds.top);
}

void BScrollBar::_TargetScrolled(float value)
{
	if (value == fValue)
		return;
	fValue = value;
	Invalidate();
}

void BScrollBar::SetProportion(float proportion)
{
	proportion = std::clamp(proportion, 0.0f, 1.0f);
	if (proportion == fProportion)
		return;
	fProportion = proportion;
	Invalidate();
}

void BScrollBar::SetRange(float min, float max)
{
	max = std::max(min, max);
	if (min != fMin || max != fMax) {
		fMin = min;
		fMax = max;
		Invalidate();
	}
	// A shorter range takes the value with it, and the target scrolls back into its content.
	SetValue(fValue);
}

void BScrollBar::GetRange(float* min, float* max) const
{
	if (min != nullptr)
		*min = fMin;
	if (max != nullptr)
		*max = fMax;
}

void BScrollBar::SetSteps(float smallStep, float largeStep)
{
	fSmallStep = smallStep;
	fLargeStep = largeStep;
}

void BScrollBar::GetSteps(float* smallStep, float* largeStep) const
{
	if (smallStep != nullptr)
		*smallStep = fSmallStep;
	if (largeStep != nullptr)
		*largeStep = fLargeStep;
}

// ---- geometry, along the bar's axis in pixels from its start ----

float BScrollBar::_Along(BPoint point) const
{
	return fOrientation == B_VERTICAL ? point.y - Bounds().top : point.x - Bounds().left;
}

float BScrollBar::_ArrowLength() const
{
	BRect bounds = Bounds();
	float thickness = (fOrientation == B_VERTICAL ? bounds.Width() : bounds.Height()) + 1;
	float length = (fOrientation == B_VERTICAL ? bounds.Height() : bounds.Width()) + 1;
	// Square buttons, or halves of a bar too short for them.
	return std::floor(std::min(thickness, length / 2));
}

float BScrollBar::_TrackLength() const
{
	BRect bounds = Bounds();
	float length = (fOrientation == B_VERTICAL ? bounds.Height() : bounds.Width()) + 1;
	return std::max(0.0f, length - 2 * _ArrowLength());
}

float BScrollBar::_ThumbLength() const
{
	float track = _TrackLength();
	if (fMax <= fMin)
		return 0;
	// Without a proportion, as on the platform, the thumb is a short one of fixed length.
	float length = fProportion > 0 ? std::round(track * fProportion) : kMinThumbLength * 2;
	return std::min(track, std::max(length, kMinThumbLength));
}

float BScrollBar::_ThumbStart() const
{
	float room = _TrackLength() - _ThumbLength();
	float position = fMax > fMin ? (fValue - fMin) / (fMax - fMin) : 0;
	return _ArrowLength() + std::round(room * position);
}

BRect BScrollBar::_PartRect(float start, float end) const
{
	BRect bounds = Bounds();
	if (fOrientation == B_VERTICAL)
		return BRect(bounds.left, bounds.top + start, bounds.right, bounds.top + end - 1);
	return BRect(bounds.left + start, bounds.top, bounds.left + end - 1, bounds.bottom);
}

BRect BScrollBar::_ThumbRect() const
{
	float start = _ThumbStart();
	return _PartRect(start, start + _ThumbLength());
}

BScrollBar::Part BScrollBar::_PartAt(BPoint where) const
{
	float along = _Along(where);
	float arrow = _ArrowLength();
	float length = arrow * 2 + _TrackLength();
	if (along < 0 || along >= length)
		return Part::kNone;
	if (along < arrow)
		return Part::kDecrement;
	if (along >= length - arrow)
		return Part::kIncrement;
	if (_ThumbLength() <= 0)
		return Part::kNone;
	float start = _ThumbStart();
	if (along < start)
		return Part::kPageUp;
	if (along >= start + _ThumbLength())
		return Part::kPageDown;
	return Part::kThumb;
}

// ---- drawing ----

void BScrollBar::_DrawArrow(BRect rect, bool decrement, bool pressed, bool enabled)
{
	rgb_color base = ui_color(B_PANEL_BACKGROUND_COLOR);
	SetHighColor(pressed ? tint_color(base, B_DARKEN_1_TINT) : base);
	FillRect(rect);
	DrawBevel(this, rect, pressed ? LookShadow(base) : LookShine(), LookShadow(base));
	// The decrement arrow points to the bar's start (up, left).
	SetHighColor(LookText(base, enabled));
	DrawArrowHead(this, rect, fOrientation, decrement);
}

void BScrollBar::Draw(BRect)
{
	rgb_color base = ui_color(B_PANEL_BACKGROUND_COLOR);
	bool enabled = fMax > fMin;
	float arrow = _ArrowLength();
	float length = arrow * 2 + _TrackLength();
	_DrawArrow(_PartRect(0, arrow), true, fPressed == Part::kDecrement, enabled);
	_DrawArrow(_PartRect(length - arrow, length), false, fPressed == Part::kIncrement, enabled);
	if (!enabled)
		return;
	BRect thumb = _ThumbRect();
	SetHighColor(base);
	FillRect(thumb);
	DrawBevel(this, thumb, LookShine(), LookShadow(base));
	// Grip lines across the thumb's middle.
	SetHighColor(LookShadow(base));
	BPoint middle((thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2);
	for (float offset = -2; offset <= 2; offset += 2) {
		if (fOrientation == B_VERTICAL) {
			float y = std::floor(middle.y + offset);
			StrokeLine(BPoint(thumb.left + 3, y), BPoint(thumb.right - 3, y));
		} else {
			float x = std::floor(middle.x + offset);
			StrokeLine(BPoint(x, thumb.top + 3), BPoint(x, thumb.bottom - 3));
		}
	}
}

// ---- input ----

void BScrollBar::MouseDown(BPoint where)
{
	fPressed = _PartAt(where);
	SetMouseEventMask(B_POINTER_EVENTS);
	Invalidate();
	// Each press of an arrow or of the track moves by one step.
	switch (fPressed) {
		case Part::kDecrement:
			SetValue(fValue - fSmallStep);
			break;
		case Part::kIncrement:
			SetValue(fValue + fSmallStep);
			break;
		case Part::kPageUp:
			SetValue(fValue - fLargeStep);
			break;
		case Part::kPageDown:
			SetValue(fValue + fLargeStep);
			break;
		case Part::kThumb:
			fGrabOffset = _Along(where) - _ThumbStart();
			break;
		case Part::kNone:
			break;
	}
}

void BScrollBar::MouseMoved(BPoint where, uint32, const BMessage*)
{
	if (fPressed != Part::kThumb)
		return;
	float room = _TrackLength() - _ThumbLength();
	if (room <= 0)
		return;
	float start = _Along(where) - fGrabOffset - _ArrowLength();
	// Whole pixels of the target, so that its contents stay sharp.
	SetValue((float)Round(fMin + (fMax - fMin) * start / room));
}

void BScrollBar::MouseUp(BPoint)
{
	if (fPressed == Part::kNone)
		return;
	fPressed = Part::kNone;
	Invalidate();
}

void BScrollBar::MessageReceived(BMessage* message)
{
	if (message->what != B_MOUSE_WHEEL_CHANGED) {
		BView::MessageReceived(message);
		return;
	}
	float deltaX = 0;
	float delta = 0;
	message->FindFloat("be:wheel_delta_x", &deltaX);
	message->FindFloat("be:wheel_delta_y", &delta);
	// A horizontal bar takes the ordinary wheel too, when it is the only one.
	if (fOrientation == B_HORIZONTAL && deltaX != 0)
		delta = deltaX;
	if (delta != 0)
		SetValue(fValue + delta * fSmallStep * kWheelSteps);
}

void BScrollBar::FrameResized(float, float)
{
	Invalidate();
}
