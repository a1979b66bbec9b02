// The platform's grey look, shared by the controls: every colour is a tint of the base colour
// (the view colour, grey 216 normally), so a control fits any background.
#pragma once

#include <InterfaceDefs.h>
#include <View.h>

#include <algorithm>
#include <cmath>

namespace BPrivate {

inline rgb_color LookFrame(rgb_color base, bool enabled)
{
	return tint_color(base, enabled ? B_DARKEN_4_TINT : B_DARKEN_2_TINT);
}

inline rgb_color LookShadow(rgb_color base)
{
	return tint_color(base, B_DARKEN_2_TINT);
}

inline rgb_color LookShine()
{
	return ui_color(B_SHINE_COLOR);
}

inline rgb_color LookText(rgb_color base, bool enabled)
{
	return enabled ? ui_color(B_CONTROL_TEXT_COLOR) : tint_color(base, B_DISABLED_LABEL_TINT);
}

inline rgb_color LookFocus()
{
	return ui_color(B_KEYBOARD_NAVIGATION_COLOR);
}

// A one-pixel bevel along the rectangle's edges: light above and left, dark below and right.
inline void DrawBevel(BView* view, BRect rect, rgb_color light, rgb_color dark)
{
	view->SetHighColor(light);
	view->StrokeLine(rect.LeftBottom(), rect.LeftTop());
	view->StrokeLine(rect.LeftTop(), rect.RightTop());
	view->SetHighColor(dark);
	view->StrokeLine(BPoint(rect.right, rect.top + 1), rect.RightBottom());
	view->StrokeLine(rect.RightBottom(), BPoint(rect.left + 1, rect.bottom));
}

// An arrow head inside `rect`, a triangle of lines each one pixel shorter at both ends than the
// one before; `backward` points it up (vertical) or left (horizontal), where the scrolling goes.
inline void DrawArrowHead(BView* view, BRect rect, orientation direction, bool backward)
{
	float size = std::floor(std::min(rect.Width(), rect.Height()) / 3);
	float middleX = std::floor((rect.left + rect.right) / 2);
	float middleY = std::floor((rect.top + rect.bottom) / 2);
	for (float i = 0; i <= size / 2 + 0.5f; i++) {
		float half = size / 2 - i;
		// The widest line at the base, the point toward the arrow's direction.
		float offset = i - size / 4;
		if (direction == B_VERTICAL) {
			float y = backward ? middleY - offset : middleY + offset;
			view->StrokeLine(BPoint(middleX - half, y), BPoint(middleX + half, y));
		} else {
			float x = backward ? middleX - offset : middleX + offset;
			view->StrokeLine(BPoint(x, middleY - half), BPoint(x, middleY + half));
		}
	}
}

// Controls and text sit on their parent: they take its view colour as their view and low colour,
// the panel's grey when the parent has none (a transparent one, or the window's top view).
inline void AdoptParentColors(BView* view)
{
	BView* parent = view->Parent();
	rgb_color color = parent != nullptr ? parent->ViewColor() : ui_color(B_PANEL_BACKGROUND_COLOR);
	if (color == B_TRANSPARENT_COLOR)
		color = ui_color(B_PANEL_BACKGROUND_COLOR);
	view->SetViewColor(color);
	view->SetLowColor(color);
}

// The baseline that centres a line of the view's font vertically in the rectangle.
inline float CenteredBaseline(BView* view, BRect rect)
{
	font_height height;
	view->GetFontHeight(&height);
	float middle = (rect.top + rect.bottom + 1) / 2;
	return std::floor(middle + (height.ascent - height.descent) / 2);
}

} // namespace BPrivate
