// The text view of a BTextControl: one line that never wraps, Enter and Tab going to the
// control instead of into the text.
#pragma once

#include <TextView.h>

class BTextControl;

namespace BPrivate {

class TextInput : public BTextView {
public:
	explicit TextInput(BRect frame);

	void KeyDown(const char* bytes, int32 numBytes) override;
	// Gaining the focus selects the whole text, so typing replaces it; losing it after a change
	// invokes the control.
	void MakeFocus(bool focus = true) override;
	void FrameResized(float width, float height) override;

	// Forgets changes made so far, as after the program set the text.
	void ClearChanged() { fChanged = false; }

protected:
	void InsertText(const char* text, int32 length, int32 offset) override;
	void DeleteText(int32 fromOffset, int32 toOffset) override;

private:
	BTextControl* _Control() const;
	void _PlaceTextRect();

	bool fChanged = false;
};

} // namespace BPrivate
