#include "Alert.h"

#include "Button.h"
#include "ControlLook.h"
#include "Screen.h"
#include "TextView.h"

#include <Invoker.h>
#include <Message.h>
#include <OS.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32 kButtonPressed = '_alb';
constexpr float kMargin = 10;
constexpr float kStripeWidth = 30;
constexpr BRect kIconFrame(18, 6, 49, 37);
constexpr float kTextLeftWithIcon = 60;
constexpr float kMinWidth = 310;
constexpr float kUsualButtonWidth = 75;
constexpr float kLabelPadding = 20;
// While Go() blocks a window's thread, that window draws what was asked of it this often.
constexpr bigtime_t kCallerUpdateInterval = 50000;

// The alert's background: a darker stripe down the left and the icon on it, drawn by us.
class AlertBackground : public BView {
public:
	AlertBackground(BRect frame, alert_type type)
		: BView(frame, "_background_", B_FOLLOW_ALL_SIDES, B_WILL_DRAW),
		  fType(type)
	{
		SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	}

	void Draw(BRect) override
	{
		if (fType == B_EMPTY_ALERT)
			return;
		BRect bounds = Bounds();
		SetHighColor(tint_color(ViewColor(), B_DARKEN_1_TINT));
		FillRect(BRect(0, 0, kStripeWidth - 1, bounds.bottom));
		_DrawIcon();
	}

private:
	// A disc with a mark: "i" for information, "!" for the others, in the platform's colours
	// for each kind.
	void _DrawIcon()
	{
		rgb_color disc;
		switch (fType) {
			case B_WARNING_ALERT:
				disc = make_color(240, 190, 0);
				break;
			case B_STOP_ALERT:
				disc = make_color(204, 32, 32);
				break;
			case B_IDEA_ALERT:
				disc = make_color(64, 160, 64);
				break;
			default:
				disc = make_color(48, 96, 200);
				break;
		}
		BRect icon = kIconFrame;
		SetHighColor(tint_color(disc, B_DARKEN_2_TINT));
		FillEllipse(icon);
		SetHighColor(disc);
		FillEllipse(icon.InsetByCopy(1, 1));
		SetHighColor(255, 255, 255);
		float middle = (icon.left + icon.right) / 2;
		bool info = fType == B_INFO_ALERT;
		BRect dot(middle - 2, 0, middle + 2, 4);
		BRect stem(middle - 2, 0, middle + 2, 0);
		if (info) {
			dot.OffsetTo(dot.left, icon.top + 6);
			stem.top = icon.top + 13;
			stem.bottom = icon.bottom - 6;
		} else {
			stem.top = icon.top + 6;
			stem.bottom = icon.bottom - 13;
			dot.OffsetTo(dot.left, icon.bottom - 10);
		}
		FillEllipse(dot);
		FillRect(stem);
	}

	alert_type fType;
};

} // namespace

BAlert::BAlert(const char* title, const char* text, const char* button0Label,
	const char* button1Label, const char* button2Label, button_width widthStyle, alert_type type)
	: BAlert(title, text, button0Label, button1Label, button2Label, widthStyle, B_EVEN_SPACING,
		type)
{
}

BAlert::BAlert(const char* title, const char* text, const char* button0Label,
	const char* button1Label, const char* button2Label, button_width widthStyle,
	button_spacing spacing, alert_type type)
	: BWindow(BRect(0, 0, kMinWidth - 1, 99), title, B_MODAL_WINDOW_LOOK, B_MODAL_APP_WINDOW_FEEL,
		B_NOT_CLOSABLE | B_NOT_RESIZABLE | B_NOT_ZOOMABLE | B_NOT_MINIMIZABLE
			| B_ASYNCHRONOUS_CONTROLS)
{
	const char* labels[3] = {button0Label, button1Label, button2Label};
	_Init(text, labels, widthStyle, spacing, type);
}

BAlert::~BAlert()
{
	if (fAnswerSem >= 0) {
		*fAnswer = -1;
		*fAnswerThread = Thread();
		release_sem(fAnswerSem);
	}
	delete fInvoker;
}

void BAlert::_Init(const char* text, const char* const labels[3], button_width widthStyle,
	button_spacing spacing, alert_type type)
{
	fType = type;
	fWidthStyle = widthStyle;
	fSpacing = spacing;
	fBackground = new AlertBackground(Bounds(), type);
	AddChild(fBackground);

	float left = type == B_EMPTY_ALERT ? kMargin : kTextLeftWithIcon;
	BRect textFrame(left, kMargin, Bounds().right - kMargin, kMargin + 20);
	fTextView = new BTextView(textFrame, "_tv_", textFrame.OffsetToCopy(0, 0),
		B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
	fTextView->SetViewColor(fBackground->ViewColor());
	fTextView->SetLowColor(fBackground->ViewColor());
	fTextView->MakeEditable(false);
	fTextView->MakeSelectable(false);
	fTextView->SetText(text);
	fBackground->AddChild(fTextView);

	// A button without a label ends the row, as on the platform.
	for (int32 i = 0; i < 3 && labels[i] != nullptr; i++) {
		BMessage* message = new BMessage(kButtonPressed);
		message->AddInt32("which", i);
		fButtons[i] = new BButton(BRect(0, 0, kUsualButtonWidth - 1, 23), "_b_", labels[i],
			message);
		fBackground->AddChild(fButtons[i]);
		fButtonCount = i + 1;
	}
}

void BAlert::_Layout()
{
	font_height height;
	be_plain_font->GetHeight(&height);
	float buttonHeight = std::max(24.0f, std::ceil(height.ascent + height.descent) + 10);

	float widths[3] = {};
	float widest = 0;
	for (int32 i = 0; i < fButtonCount; i++) {
		widths[i] = std::ceil(fButtons[i]->StringWidth(fButtons[i]->Label()) + kLabelPadding);
		if (fWidthStyle == B_WIDTH_AS_USUAL)
			widths[i] = std::max(widths[i], kUsualButtonWidth);
		widest = std::max(widest, widths[i]);
	}
	float rowWidth = 0;
	for (int32 i = 0; i < fButtonCount; i++) {
		if (fWidthStyle == B_WIDTH_FROM_WIDEST)
			widths[i] = widest;
		rowWidth += widths[i] + (i > 0 ? kMargin : 0);
	}

	float textLeft = fType == B_EMPTY_ALERT ? kMargin : kTextLeftWithIcon;
	float width = std::max(kMinWidth, textLeft + rowWidth + kMargin);
	float textWidth = width - kMargin - textLeft;
	fTextView->SetTextRect(BRect(0, 0, textWidth - 1, 0));
	float textHeight = fTextView->TextHeight(0, fTextView->CountLines() - 1);
	fTextView->MoveTo(textLeft, kMargin);
	fTextView->ResizeTo(textWidth - 1, std::max(textHeight, 1.0f) - 1);

	float contentBottom = kMargin + textHeight;
	if (fType != B_EMPTY_ALERT)
		contentBottom = std::max(contentBottom, kIconFrame.bottom + 1);
	float buttonTop = contentBottom + kMargin;
	float totalHeight = buttonTop + buttonHeight + kMargin;
	ResizeTo(width - 1, totalHeight - 1);

	// Right-aligned; with offset spacing the first button stands apart at the left.
	float x = width - kMargin;
	for (int32 i = fButtonCount - 1; i >= 0; i--) {
		if (i == 0 && fSpacing == B_OFFSET_SPACING && fButtonCount > 1)
			x = textLeft + widths[0];
		fButtons[i]->MoveTo(x - widths[i], buttonTop);
		fButtons[i]->ResizeTo(widths[i] - 1, buttonHeight - 1);
		x -= widths[i] + kMargin;
	}

	// Centred across the screen, a third of the way down, as dialogs usually stand.
	BRect screen = BScreen().Frame();
	MoveTo(std::floor(screen.left + (screen.Width() - width) / 2),
		std::floor(screen.top + (screen.Height() - totalHeight) / 3));
}

int32 BAlert::Go()
{
	sem_id sem = create_sem(0, "alert answer");
	if (sem < B_OK) {
		Quit();
		return -1;
	}
	int32 answer = -1;
	thread_id alertThread = -1;
	fAnswerSem = sem;
	fAnswer = &answer;
	fAnswerThread = &alertThread;
	BWindow* caller = dynamic_cast<BWindow*>(BLooper::LooperForThread(find_thread(nullptr)));
	_Layout();
	Show();
	// From here on the alert may be gone at any moment: only the semaphore and the answer,
	// both ours, are touched.
	while (true) {
		status_t status = caller != nullptr
			? acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, kCallerUpdateInterval)
			: acquire_sem(sem);
		if (status == B_OK)
			break;
		if (status != B_TIMED_OUT && status != B_INTERRUPTED)
			break;
		if (caller != nullptr)
			caller->UpdateIfNeeded();
	}
	delete_sem(sem);
	// The answer comes just before the alert quits; it is gone when Go() returns.
	if (alertThread >= 0) {
		status_t ignored;
		wait_for_thread(alertThread, &ignored);
	}
	return answer;
}

status_t BAlert::Go(BInvoker* invoker)
{
	fInvoker = invoker;
	_Layout();
	Show();
	return B_OK;
}

void BAlert::SetShortcut(int32 index, char key)
{
	if (index >= 0 && index < fButtonCount)
		fShortcuts[index] = key;
}

char BAlert::Shortcut(int32 index) const
{
	return index >= 0 && index < fButtonCount ? fShortcuts[index] : 0;
}

BButton* BAlert::ButtonAt(int32 index) const
{
	return index >= 0 && index < fButtonCount ? fButtons[index] : nullptr;
}

void BAlert::DispatchMessage(BMessage* message, BHandler* handler)
{
	const char* bytes = nullptr;
	if (message->what == B_KEY_DOWN && handler == this && fButtonCount > 0
		&& message->FindString("bytes", &bytes) == B_OK && bytes[0] != '\0' && bytes[1] == '\0'
		&& (message->GetInt32("modifiers", 0) & (B_COMMAND_KEY | B_CONTROL_KEY)) == 0) {
		int32 pressed = -1;
		for (int32 i = 0; i < fButtonCount && pressed < 0; i++) {
			if (fShortcuts[i] != 0 && fShortcuts[i] == bytes[0])
				pressed = i;
		}
		// Enter presses the default button unless a button has the focus: that one takes it,
		// as everywhere else.
		BView* focus = CurrentFocus();
		bool buttonFocused = focus != nullptr
			&& std::find(fButtons, fButtons + fButtonCount, focus) != fButtons + fButtonCount;
		if (pressed < 0 && bytes[0] == B_ENTER && !buttonFocused)
			pressed = fButtonCount - 1;
		if (pressed >= 0) {
			if (fButtons[pressed]->IsEnabled())
				fButtons[pressed]->Invoke();
			return;
		}
	}
	BWindow::DispatchMessage(message, handler);
}

void BAlert::MessageReceived(BMessage* message)
{
	if (message->what == kButtonPressed) {
		_Answer(message->GetInt32("which", -1));
		return;
	}
	BWindow::MessageReceived(message);
}

void BAlert::_Answer(int32 index)
{
	if (fInvoker != nullptr && fInvoker->Message() != nullptr) {
		BMessage answer(*fInvoker->Message());
		answer.RemoveName("which");
		answer.AddInt32("which", index);
		// A target that went away loses the answer; the alert closes all the same.
		fInvoker->Invoke(&answer);
	}
	if (fAnswerSem >= 0) {
		sem_id sem = fAnswerSem;
		*fAnswer = index;
		*fAnswerThread = Thread();
		fAnswerSem = -1;
		fAnswer = nullptr;
		fAnswerThread = nullptr;
		release_sem(sem);
	}
	Quit();
}
