#include "StringView.h"

#include "ControlLook.h"

#include <cmath>

BStringView::BStringView(BRect frame, const char* name, const char* text, uint32 resizingMode,
	uint32 flags)
	: BView(frame, name, resizingMode, flags)
{
	fHasText = text != nullptr;
	fText = text != nullptr ? text : "";
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	SetLowColor(ViewColor());
}

BStringView::~BStringView()
{
}

void BStringView::AttachedToWindow()
{
	BPrivate::AdoptParentColors(this);
}

void BStringView::Draw(BRect)
{
	if (fText.empty())
		return;
	BRect bounds = Bounds();
	// A text wider than the line shows where it is cut, as on the platform.
	std::string shown = fText;
	BFont font;
	GetFont(&font);
	// Measured once where it fits: each measure lays the text out again.
	float width = font.StringWidth(shown.c_str());
	if (width > bounds.Width() + 1) {
		font.TruncateString(&shown, B_TRUNCATE_END, bounds.Width() + 1);
		width = font.StringWidth(shown.c_str());
	}
	float x = bounds.left;
	if (fAlignment == B_ALIGN_RIGHT)
		x = bounds.right + 1 - width;
	else if (fAlignment == B_ALIGN_CENTER)
		x = bounds.left + (bounds.Width() + 1 - width) / 2;
	DrawString(shown.c_str(), BPoint(std::floor(x), BPrivate::CenteredBaseline(this, bounds)));
}

void BStringView::SetText(const char* text)
{
	fHasText = text != nullptr;
	std::string value = text != nullptr ? text : "";
	if (value == fText)
		return;
	fText = value;
	Invalidate();
}

void BStringView::SetAlignment(alignment flag)
{
	if (flag == fAlignment)
		return;
	fAlignment = flag;
	Invalidate();
}
