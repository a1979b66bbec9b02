#include "ScrollView.h"

#include "ControlLook.h"

using namespace BPrivate;

BScrollView::BScrollView(const char* name, BView* target, uint32 resizingMode, uint32 flags,
	bool horizontal, bool vertical, border_style border)
	// It draws its border whatever flags it was given.
	: BView(_Frame(target, horizontal, vertical, border), name, resizingMode,
		flags | B_WILL_DRAW | B_FRAME_EVENTS),
	  fTarget(target),
	  fBorder(border)
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	BRect bounds = Bounds();
	if (vertical) {
		fVertical = new BScrollBar(BRect(0, 0, B_V_SCROLL_BAR_WIDTH - 1, bounds.Height()), "_VSB_",
			target, 0, 0, B_VERTICAL);
		AddChild(fVertical);
	}
	if (horizontal) {
		fHorizontal = new BScrollBar(BRect(0, 0, bounds.Width(), B_H_SCROLL_BAR_HEIGHT - 1),
			"_HSB_", target, 0, 0, B_HORIZONTAL);
		AddChild(fHorizontal);
	}
	if (target != nullptr)
		AddChild(target, ChildAt(0));
	_Layout();
}

BScrollView::~BScrollView()
{
}

float BScrollView::_BorderSize(border_style border)
{
	return border == B_FANCY_BORDER ? 2 : (border == B_PLAIN_BORDER ? 1 : 0);
}

BRect BScrollView::_Frame(BView* target, bool horizontal, bool vertical, border_style border)
{
	BRect frame = target != nullptr ? target->Frame() : BRect(0, 0, 16, 16);
	float inset = _BorderSize(border);
	frame.InsetBy(-inset, -inset);
	if (vertical)
		frame.right += B_V_SCROLL_BAR_WIDTH;
	if (horizontal)
		frame.bottom += B_H_SCROLL_BAR_HEIGHT;
	return frame;
}

void BScrollView::_Layout()
{
	BRect bounds = Bounds();
	float inset = _BorderSize(fBorder);
	BRect inner = bounds.InsetByCopy(inset, inset);
	BScrollBar* vertical = ScrollBar(B_VERTICAL);
	BScrollBar* horizontal = ScrollBar(B_HORIZONTAL);
	if (vertical != nullptr)
		inner.right -= B_V_SCROLL_BAR_WIDTH;
	if (horizontal != nullptr)
		inner.bottom -= B_H_SCROLL_BAR_HEIGHT;
	if (BView* target = Target()) {
		target->MoveTo(inner.LeftTop());
		target->ResizeTo(inner.Width(), inner.Height());
	}
	// The bars sit inside the border, beside the target; they keep their ends at its edges.
	if (vertical != nullptr) {
		vertical->MoveTo(inner.right + 1, inner.top);
		vertical->ResizeTo(B_V_SCROLL_BAR_WIDTH - 1, inner.Height());
	}
	if (horizontal != nullptr) {
		horizontal->MoveTo(inner.left, inner.bottom + 1);
		horizontal->ResizeTo(inner.Width(), B_H_SCROLL_BAR_HEIGHT - 1);
	}
}

bool BScrollView::_IsChild(BView* view) const
{
	if (view == nullptr)
		return false;
	for (int32 i = 0; i < CountChildren(); i++) {
		if (ChildAt(i) == view)
			return true;
	}
	return false;
}

BView* BScrollView::Target() const
{
	// The program may have taken the target away since.
	return _IsChild(fTarget) ? fTarget : nullptr;
}

BScrollBar* BScrollView::ScrollBar(orientation direction) const
{
	BScrollBar* bar = direction == B_VERTICAL ? fVertical : fHorizontal;
	return _IsChild(bar) ? bar : nullptr;
}

void BScrollView::AttachedToWindow()
{
	AdoptParentColors(this);
}

void BScrollView::Draw(BRect)
{
	BRect bounds = Bounds();
	rgb_color base = ViewColor() == B_TRANSPARENT_COLOR ? ui_color(B_PANEL_BACKGROUND_COLOR)
														: ViewColor();
	rgb_color line = fHighlighted ? LookFocus() : tint_color(base, B_DARKEN_3_TINT);
	switch (fBorder) {
		case B_FANCY_BORDER:
			// Sunk into the parent, with a line round the contents that shows the focus.
			DrawBevel(this, bounds, LookShadow(base), LookShine());
			SetHighColor(line);
			StrokeRect(bounds.InsetByCopy(1, 1));
			break;
		case B_PLAIN_BORDER:
			SetHighColor(line);
			StrokeRect(bounds);
			break;
		case B_NO_BORDER:
			break;
	}
}

void BScrollView::FrameResized(float, float)
{
	// The border runs along the edges, so all of it moves.
	Invalidate();
}

void BScrollView::SetBorder(border_style border)
{
	if (border == fBorder)
		return;
	fBorder = border;
	_Layout();
	Invalidate();
}

status_t BScrollView::SetBorderHighlighted(bool highlighted)
{
	// As on the platform, only the fancy border shows it.
	if (fBorder != B_FANCY_BORDER)
		return B_ERROR;
	if (highlighted != fHighlighted) {
		fHighlighted = highlighted;
		Invalidate();
	}
	return B_OK;
}
