#include "ViEdButton.h"

ViEdButton::ViEdButton(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags, const BFont* labelFont, float labelSize)
	: BButton(frame, name, label, message, resizingMode, flags),
	  labelFont(labelFont),
	  labelSize(labelSize)
{
}

ViEdButton::~ViEdButton() = default;

void ViEdButton::Draw(BRect updateRect)
{
	SetFont(labelFont, B_FONT_ALL);
	SetFontSize(labelSize);
	BButton::Draw(updateRect);
}
