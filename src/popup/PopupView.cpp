#include "PopupView.h"

#include <MessageCodes.h>

#include <Window.h>

#include <cstdio>

PopupView::PopupView(BRect frame, uint32 resizingMode, uint32 flags)
	: BView(frame, "Press your a key on your remote control", resizingMode, flags)
{
}

PopupView::~PopupView() = default;

void PopupView::AttachedToWindow()
{
	if (okButton != nullptr)
		return;
	BRect b = Bounds();
	okButton = new BButton(BRect(b.right - 83, b.bottom - 33, b.right - 8, b.bottom - 8), "",
		"Okay", new BMessage(kMsgTeachOkay), B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM,
		B_WILL_DRAW | B_NAVIGABLE);
	cancelButton = new BButton(BRect(b.right - 158, b.bottom - 33, b.right - 91, b.bottom - 8), "",
		"Cancel", new BMessage(kMsgTeachCancel), B_FOLLOW_LEFT | B_FOLLOW_BOTTOM,
		B_WILL_DRAW | B_NAVIGABLE);
	autoOkCheckBox = new BCheckBox(BRect(b.left + 8, b.bottom - 61, b.left + 358, b.bottom - 41),
		"", "Auto Okay when key is pressed (3 equal messages needed)", new BMessage(kMsgAutoOkay),
		B_FOLLOW_LEFT | B_FOLLOW_BOTTOM, B_WILL_DRAW | B_NAVIGABLE);
	autoOkCheckBox->SetValue(1);
	text = new BStringView(BRect(b.left + 8, b.top + 8, b.right - 8, b.top + 28), "", "",
		B_FOLLOW_LEFT | B_FOLLOW_BOTTOM, B_WILL_DRAW);
	boundText = new BStringView(BRect(b.left + 8, b.bottom - 31, b.right - 166, b.bottom - 11), "",
		"", B_FOLLOW_LEFT | B_FOLLOW_BOTTOM, B_WILL_DRAW);
	for (BView* child : {static_cast<BView*>(okButton), static_cast<BView*>(cancelButton),
			 static_cast<BView*>(autoOkCheckBox), static_cast<BView*>(text),
			 static_cast<BView*>(boundText)})
		AddChild(child);
	okButton->SetTarget(Window());
	cancelButton->SetTarget(Window());
	autoOkCheckBox->SetTarget(Window());
	SetText(nullptr);
}

void PopupView::SetText(const uchar* fingerPrint)
{
	BWindow* window = Window();
	if (window == nullptr || !window->Lock())
		return;
	char shown[80];
	if (fingerPrint != nullptr) {
		snprintf(shown, sizeof(shown), "Key pressed! Fingerprint: <%02x,%02x,%02x,%02x,%02x,%02x>",
			fingerPrint[0], fingerPrint[1], fingerPrint[2], fingerPrint[3], fingerPrint[4],
			fingerPrint[5]);
	} else {
		snprintf(shown, sizeof(shown), "%s",
			receiverFound ? "Currently no key has been pressed on your remote control"
						  : "No ir receiver is found yet... Is it pluged in properly?");
	}
	if (text != nullptr)
		text->SetText(shown);
	if (fingerPrint == nullptr)
		SetBoundTitles(std::string());
	OkEnable(fingerPrint != nullptr);
	window->Unlock();
}

void PopupView::SetBoundTitles(const std::string& titles, bool again)
{
	if (boundText == nullptr)
		return;
	BWindow* window = Window();
	if (window == nullptr || !window->Lock())
		return;
	std::string shown;
	if (!titles.empty())
		shown = "Already bound to: " + titles + (again ? " (press Okay to bind it again)" : "");
	boundText->SetText(shown.c_str());
	// Beside the buttons the line is short: the whole text is there on hover.
	boundText->SetToolTip(shown.empty() ? nullptr : shown.c_str());
	window->Unlock();
}

void PopupView::OkEnable(bool enabled)
{
	BWindow* window = Window();
	if (okButton == nullptr || window == nullptr || !window->Lock())
		return;
	okButton->SetEnabled(enabled);
	window->Unlock();
}

void PopupView::IrReceiverIsFound()
{
	receiverFound = true;
}

bool PopupView::AutoOk()
{
	return autoOkCheckBox != nullptr && autoOkCheckBox->Value() == 1;
}
