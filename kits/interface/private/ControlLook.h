// The platform's grey look, shared by the controls: every colour is a tint of the base colour
// (the view colour, grey 216 normally), so a control fits any background.
#pragma once

#include <InterfaceDefs.h>
#include <View.h>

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
