// The small window that shows a view's tooltip, one per window that has shown one. Its owner
// moves, fills, shows and hides it with its lock held; it never locks its owner.
#pragma once

#include <Window.h>

class BStringView;

namespace BPrivate {

class ToolTipWindow : public BWindow {
public:
	ToolTipWindow();

	// Shows `text` with the window's top left corner at `where` (screen coordinates), kept on
	// the screen. Call with the window locked.
	void ShowText(const char* text, BPoint where);
	// Call with the window locked.
	void HideText();

private:
	BStringView* fLabel;
};

} // namespace BPrivate
