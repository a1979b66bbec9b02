// The teach popup's only view: the prompt or the captured code, "Okay", "Cancel" and the auto-okay
// check box, all posting to the popup window.
#pragma once

#include <Button.h>
#include <CheckBox.h>
#include <StringView.h>
#include <View.h>

#include <string>

class PopupView : public BView {
public:
	PopupView(BRect frame, uint32 resizingMode, uint32 flags);
	~PopupView() override;
	// Builds the controls, once.
	void AttachedToWindow() override;

	// Shows the code (`fingerPrint`, 6 bytes) and enables "Okay", or, for null, the prompt with
	// "Okay" disabled. Does nothing while the view has no window or it cannot be locked.
	void SetText(const uchar* fingerPrint);
	// "Already bound to: " and the titles, beside the buttons, and with `again` that Okay binds
	// the same function once more; nothing for an empty `titles`.
	void SetBoundTitles(const std::string& titles, bool again = false);
	void OkEnable(bool enabled);
	// Changes the prompt from the missing receiver to the missing key.
	void IrReceiverIsFound();
	bool AutoOk();

	BButton* okButton = nullptr;
	BButton* cancelButton = nullptr;
	BCheckBox* autoOkCheckBox = nullptr;
	BStringView* text = nullptr;
	BStringView* boundText = nullptr;
	bool receiverFound = false;
};
