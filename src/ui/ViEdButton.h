// A button that draws its label in a font and size of its own, set again at every drawing.
#pragma once

#include <Button.h>

class ViEdButton : public BButton {
public:
	// The button owns `message`; `labelFont` is not owned and must outlive the button.
	ViEdButton(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode, uint32 flags, const BFont* labelFont, float labelSize);
	~ViEdButton() override;

	void Draw(BRect updateRect) override;

	const BFont* labelFont;
	float labelSize;
};
