#include "ListItem.h"

#include "ControlLook.h"

#include <Font.h>
#include <View.h>

#include <cmath>

namespace {

// A line of the font: ascent, descent and leading, rounded up to whole pixels.
float LineHeight(const BFont* font, font_height* height)
{
	font->GetHeight(height);
	return std::ceil(height->ascent + height->descent + height->leading);
}

// Room a string row leaves above its text, and the same below, and before it.
constexpr float kTextInset = 1;
constexpr float kTextIndent = 3;

} // namespace

BListItem::BListItem(uint32 outlineLevel, bool expanded)
	: fOutlineLevel(outlineLevel),
	  fExpanded(expanded)
{
}

BListItem::~BListItem()
{
}

void BListItem::Update(BView* owner, const BFont* font)
{
	font_height height;
	SetWidth(owner->Bounds().Width() + 1);
	SetHeight(LineHeight(font, &height));
}

BStringItem::BStringItem(const char* text, uint32 outlineLevel, bool expanded)
	: BListItem(outlineLevel, expanded)
{
	SetText(text);
}

BStringItem::~BStringItem()
{
}

void BStringItem::SetText(const char* text)
{
	fHasText = text != nullptr;
	fText = text != nullptr ? text : "";
	fShown.clear();
	for (char byte : fText) {
		// Line breaks would end the line, and the symbols a font has for them can be taller
		// than a row.
		if ((unsigned char)byte < 0x20 || byte == 0x7f)
			fShown += "\xef\xbf\xbd";
		else
			fShown += byte;
	}
}

void BStringItem::Update(BView* owner, const BFont* font)
{
	font_height height;
	SetWidth(owner->Bounds().Width() + 1);
	SetHeight(LineHeight(font, &height) + 2 * kTextInset);
	fBaselineOffset = kTextInset + std::ceil(height.ascent);
}

void BStringItem::DrawItem(BView* owner, BRect frame, bool complete)
{
	rgb_color base = owner->ViewColor() == B_TRANSPARENT_COLOR
		? ui_color(B_DOCUMENT_BACKGROUND_COLOR)
		: owner->ViewColor();
	rgb_color background = IsSelected() ? tint_color(base, B_DARKEN_2_TINT) : base;
	if (IsSelected() || complete) {
		owner->SetHighColor(background);
		owner->FillRect(frame);
	}
	owner->SetLowColor(background);
	owner->SetHighColor(
		IsEnabled() ? ui_color(B_DOCUMENT_TEXT_COLOR) : tint_color(base, B_DISABLED_LABEL_TINT));
	if (!fShown.empty()) {
		// Invalid UTF-8 is drawn as replacement characters by the kit's text drawing.
		owner->DrawString(fShown.c_str(),
			BPoint(frame.left + kTextIndent, frame.top + fBaselineOffset));
	}
}
