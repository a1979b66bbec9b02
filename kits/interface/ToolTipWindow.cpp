/*
 * Shows one line of text in a small borderless window that floats above the others and avoids the
 * focus. The constructor nests a label in a pale background; ShowText fits the window to its text
 * and puts it on the screen, and HideText takes it away, leaving the window ready for the next
 * text.
 */
#include "ToolTipWindow.h"

#include <Screen.h>
#include <StringView.h>

#include <algorithm>

namespace BPrivate {

namespace {

const float kPadding = 4;

} // namespace

ToolTipWindow::ToolTipWindow()
	: BWindow(BRect(0, 0, 20, 16), "", B_NO_BORDER_WINDOW_LOOK, B_FLOATING_ALL_WINDOW_FEEL,
		B_NOT_MOVABLE | B_NOT_RESIZABLE | B_NOT_CLOSABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE
			| B_AVOID_FOCUS,
		B_ALL_WORKSPACES)
{
	BView* background = new BView(Bounds(), "", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	// The pale yellow tooltips have long had.
	background->SetViewColor(255, 255, 225);
	fLabel = new BStringView(BRect(kPadding, 1, 16, 15), "", "", B_FOLLOW_ALL_SIDES);
	background->AddChild(fLabel);
	AddChild(background);
}

void ToolTipWindow::ShowText(const char* text, BPoint where)
{
	fLabel->SetText(text);
	font_height height;
	fLabel->GetFontHeight(&height);
	float width = fLabel->StringWidth(text) + 2 * kPadding;
	float tall = height.ascent + height.descent + height.leading + 2;
	ResizeTo(width, tall);
	fLabel->ResizeTo(width - 2 * kPadding, tall - 2);
	// The right and bottom limits apply first, so a text wider than the screen starts at its left
	// edge.
	BRect screen = BScreen().Frame();
	where.x = std::max(screen.left, std::min(where.x, screen.right - width));
	where.y = std::max(screen.top, std::min(where.y, screen.bottom - tall));
	MoveTo(where);
	// The window's title is its text, so that tools that list windows can tell it.
	SetTitle(text);
	if (IsHidden())
		Show();
}

void ToolTipWindow::HideText()
{
	if (!IsHidden())
		Hide();
}

} // namespace BPrivate
