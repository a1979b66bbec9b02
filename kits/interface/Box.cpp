#include "Box.h"

#include "ControlLook.h"

#include <cmath>

using namespace BPrivate;

namespace {

constexpr float kLabelLeft = 10;

} // namespace

BBox::BBox(BRect frame, const char* name, uint32 resizingMode, uint32 flags, border_style border)
	: BView(frame, name, resizingMode, flags),
	  fBorder(border)
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	SetLowColor(ViewColor());
	SetFont(be_bold_font);
}

BBox::~BBox()
{
}

float BBox::_TopInset()
{
	if (!fHasLabel || fLabel.empty())
		return 0;
	font_height height;
	GetFontHeight(&height);
	// The top edge runs through the middle of the label.
	return std::floor((std::ceil(height.ascent) + std::ceil(height.descent)) / 2);
}

void BBox::Draw(BRect)
{
	BRect rect = Bounds();
	rect.top += _TopInset();
	rgb_color base = ViewColor() == B_TRANSPARENT_COLOR ? ui_color(B_PANEL_BACKGROUND_COLOR)
														: ViewColor();
	switch (fBorder) {
		case B_FANCY_BORDER:
			// An etched groove: a shadow line with a shine line inside and below it.
			SetHighColor(LookShadow(base));
			StrokeRect(BRect(rect.left, rect.top, rect.right - 1, rect.bottom - 1));
			SetHighColor(LookShine());
			StrokeLine(BPoint(rect.left + 1, rect.top + 1), BPoint(rect.right - 2, rect.top + 1));
			StrokeLine(BPoint(rect.left + 1, rect.top + 1), BPoint(rect.left + 1, rect.bottom - 2));
			StrokeLine(BPoint(rect.left, rect.bottom), BPoint(rect.right, rect.bottom));
			StrokeLine(BPoint(rect.right, rect.top), BPoint(rect.right, rect.bottom));
			break;
		case B_PLAIN_BORDER:
			SetHighColor(LookShadow(base));
			StrokeRect(rect);
			break;
		case B_NO_BORDER:
			break;
	}

	if (!fHasLabel || fLabel.empty())
		return;
	font_height height;
	GetFontHeight(&height);
	float left = fBorder == B_NO_BORDER ? 0 : kLabelLeft;
	float width = std::ceil(StringWidth(fLabel.c_str()));
	// The label interrupts the border.
	SetLowColor(base);
	FillRect(BRect(left - 2, Bounds().top, left + width + 1,
				 Bounds().top + std::ceil(height.ascent) + std::ceil(height.descent)),
		B_SOLID_LOW);
	SetHighColor(ui_color(B_PANEL_TEXT_COLOR));
	DrawString(fLabel.c_str(), BPoint(left, Bounds().top + std::ceil(height.ascent)));
}

void BBox::FrameResized(float, float)
{
	// The border runs along the edges, so all of it moves.
	Invalidate();
}

void BBox::SetLabel(const char* label)
{
	fHasLabel = label != nullptr;
	fLabel = label != nullptr ? label : "";
	Invalidate();
}

void BBox::SetBorder(border_style border)
{
	if (border == fBorder)
		return;
	fBorder = border;
	Invalidate();
}

BRect BBox::InnerFrame()
{
	BRect rect = Bounds();
	float inset = fBorder == B_FANCY_BORDER ? 2 : (fBorder == B_PLAIN_BORDER ? 1 : 0);
	rect.InsetBy(inset, inset);
	rect.top = std::max(rect.top, Bounds().top + _TopInset() + inset);
	if (fHasLabel && !fLabel.empty()) {
		font_height height;
		GetFontHeight(&height);
		rect.top = std::max(rect.top,
			Bounds().top + std::ceil(height.ascent) + std::ceil(height.descent));
	}
	return rect;
}
