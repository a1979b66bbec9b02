// A label and a line of editable text, as on the platform. The control invokes its message
// when the user presses Enter in the text, and when the text loses the focus after the user
// changed it.
#pragma once

#include <Control.h>

class BTextView;

namespace BPrivate {
class TextInput;
}

class BTextControl : public BControl {
public:
	// Takes ownership of `message`. The text view, not the control, is what Tab stops at.
	BTextControl(BRect frame, const char* name, const char* label, const char* initialText,
		BMessage* message, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_NAVIGABLE);
	~BTextControl() override;

	void Draw(BRect updateRect) override;
	// The focus goes to the text, all of which gets selected.
	void MakeFocus(bool focus = true) override;
	void SetEnabled(bool enabled) override;
	void FrameResized(float width, float height) override;

	virtual void SetText(const char* text);
	const char* Text() const;
	BTextView* TextView() const;
	// The label sits left of the divider, the text right of it. With a label the divider starts
	// just after it, without one at the left edge.
	virtual void SetDivider(float position);
	float Divider() const { return fDivider; }

private:
	BRect _TextFrame() const;

	BPrivate::TextInput* fText = nullptr;
	float fDivider = 0;
};
