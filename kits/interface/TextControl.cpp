/*
 * Draws a label and a bevelled frame around a child TextInput, and hands focus, text and the
 * enabled state on to that child. The divider splits the width between the two: _TextFrame derives
 * the child's place from it, while Draw works back from the child's actual frame to the border.
 */
#include "TextControl.h"

#include "ControlLook.h"
#include "TextInput.h"
#include "Window.h"

#include <cmath>

using namespace BPrivate;

namespace {

// The text sits inside a one-pixel frame and a one-pixel bevel.
constexpr float kFrameInset = 2;
constexpr float kLabelGap = 5;

} // namespace

BTextControl::BTextControl(BRect frame, const char* name, const char* label,
	const char* initialText, BMessage* message, uint32 resizingMode, uint32 flags)
	: BControl(frame, name, label, message, resizingMode, flags & ~B_NAVIGABLE)
{
	// A label 40.3 pixels wide gives a divider of ceil(45.3) = 46.
	if (label != nullptr && label[0] != '\0')
		fDivider = std::ceil(StringWidth(label) + kLabelGap);
	fText = new TextInput(_TextFrame());
	if ((flags & B_NAVIGABLE) == 0)
		fText->SetFlags(fText->Flags() & ~B_NAVIGABLE);
	AddChild(fText);
	SetText(initialText);
}

BTextControl::~BTextControl()
{
}

BRect BTextControl::_TextFrame() const
{
	// Bounds of (0, 0) to (199, 21) with the divider at 46 give (48, 2) to (197, 19).
	BRect frame = Bounds();
	frame.left = fDivider;
	frame.InsetBy(kFrameInset, kFrameInset);
	return frame;
}

void BTextControl::Draw(BRect)
{
	rgb_color base = _Base();
	bool enabled = IsEnabled();
	const char* label = Label();
	if (label != nullptr && label[0] != '\0') {
		SetLowColor(base);
		SetHighColor(LookText(base, enabled));
		DrawString(label, BPoint(0, CenteredBaseline(this, Bounds())));
	}
	BRect frame = fText->Frame().InsetByCopy(-kFrameInset, -kFrameInset);
	// The platform's sunken field, framed in the navigation colour while it has the focus.
	DrawBevel(this, frame, LookShadow(base), LookShine());
	frame.InsetBy(1, 1);
	bool focused = fText->IsFocus() && Window() != nullptr && Window()->IsActive();
	SetHighColor(focused ? LookFocus() : LookFrame(base, enabled));
	StrokeRect(frame);
}

void BTextControl::MakeFocus(bool focus)
{
	fText->MakeFocus(focus);
}

void BTextControl::SetEnabled(bool enabled)
{
	if (enabled == IsEnabled())
		return;
	BControl::SetEnabled(enabled);
	// As a disabled control, the text is neither navigable nor editable.
	fText->MakeEditable(enabled);
	fText->MakeSelectable(enabled);
	fText->SetFlags(enabled ? fText->Flags() | B_NAVIGABLE : fText->Flags() & ~B_NAVIGABLE);
	rgb_color color = enabled ? ui_color(B_DOCUMENT_BACKGROUND_COLOR) : _Base();
	fText->SetViewColor(color);
	fText->SetLowColor(color);
	// Giving up the focus can itself call Invoke, when an edit has not been reported yet.
	if (!enabled && fText->IsFocus())
		fText->MakeFocus(false);
	fText->Invalidate();
}

void BTextControl::FrameResized(float, float)
{
	Invalidate();
}

void BTextControl::SetText(const char* text)
{
	fText->SetText(text);
	// Setting the text runs TextInput's InsertText and DeleteText, which mark it as changed.
	// Without clearing the mark, text set by the program would invoke the control once the focus
	// leaves.
	fText->ClearChanged();
}

const char* BTextControl::Text() const
{
	return fText->Text();
}

BTextView* BTextControl::TextView() const
{
	return fText;
}

void BTextControl::SetDivider(float position)
{
	fDivider = std::max(position, 0.0f);
	BRect frame = _TextFrame();
	fText->MoveTo(frame.LeftTop());
	fText->ResizeTo(frame.Width(), frame.Height());
	Invalidate();
}
