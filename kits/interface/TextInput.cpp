#include "TextInput.h"

#include "TextControl.h"

#include <cmath>

namespace BPrivate {

TextInput::TextInput(BRect frame)
	: BTextView(frame, "_input_", BRect(), B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP_BOTTOM,
		B_WILL_DRAW | B_NAVIGABLE)
{
	SetWordWrap(false);
	_PlaceTextRect();
}

BTextControl* TextInput::_Control() const
{
	return dynamic_cast<BTextControl*>(Parent());
}

void TextInput::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes == 1 && (bytes[0] == B_ENTER || bytes[0] == B_TAB)) {
		BTextControl* control = _Control();
		if (bytes[0] == B_ENTER && control != nullptr && control->IsEnabled()) {
			fChanged = false;
			control->Invoke();
			SelectAll();
			return;
		}
		// Tab leaves the line for the next navigable view.
		BView::KeyDown(bytes, numBytes);
		return;
	}
	BTextView::KeyDown(bytes, numBytes);
}

void TextInput::MakeFocus(bool focus)
{
	// The view losing the focus hears of it after the new focus is in place, so only gaining
	// it can be told from having it.
	bool gained = focus && !IsFocus();
	BTextView::MakeFocus(focus);
	BTextControl* control = _Control();
	if (gained)
		SelectAll();
	else if (!focus && fChanged && control != nullptr) {
		fChanged = false;
		control->Invoke();
	}
	// The control draws the focus mark around the text.
	if (control != nullptr)
		control->Invalidate();
}

void TextInput::FrameResized(float, float)
{
	_PlaceTextRect();
}

// The line sits in the middle of the view, a little in from its left edge.
void TextInput::_PlaceTextRect()
{
	BRect bounds = Bounds();
	float top = std::floor((bounds.Height() + 1 - LineHeight()) / 2);
	SetTextRect(BRect(2, std::max(top, 0.0f), bounds.right - 2, bounds.bottom));
}

void TextInput::InsertText(const char* text, int32 length, int32 offset)
{
	fChanged = true;
	BTextView::InsertText(text, length, offset);
}

void TextInput::DeleteText(int32 fromOffset, int32 toOffset)
{
	fChanged = true;
	BTextView::DeleteText(fromOffset, toOffset);
}

} // namespace BPrivate
