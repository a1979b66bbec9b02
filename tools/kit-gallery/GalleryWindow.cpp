/*
 * Lays out a window of interface kit controls and answers their messages with a line of text in
 * the status view at the top. The constructor builds the tree of views and gives the controls
 * messages whose codes come from one enum; MessageReceived picks the case and mostly ends in
 * _Report. The About alert and the save panel answer the same way, later, with codes of that enum.
 * Some views are looked up by name at run time, so the names given in the constructor must match
 * those lookups.
 */
#include "GalleryWindow.h"

#include "TabsBox.h"

#include <Alert.h>
#include <Application.h>
#include <Box.h>
#include <Button.h>
#include <CheckBox.h>
#include <Clipboard.h>
#include <Entry.h>
#include <FilePanel.h>
#include <Invoker.h>
#include <ListView.h>
#include <Path.h>
#include <Screen.h>
#include <ScrollView.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The what codes the window handles. About uses the kit's own B_ABOUT_REQUESTED, which both the
// button and the Alt+A shortcut send.
enum {
	kOkay = 'okay',
	kCancel = 'cncl',
	kToggleEnabled = 'tgen',
	kDisabled = 'dsbl',
	kTeach = 'tech',
	kAutoLaunch = 'alnc',
	kPulse = 'puls',
	kScroll = 'scrl',
	kScrollBack = 'scrb',
	kCopy = 'copy',
	kAbout = B_ABOUT_REQUESTED,
	kListSelection = 'lsel',
	kListInvoked = 'linv',
	kName = 'name',
	kAlertAnswer = 'answ',
	kSaveAs = 'svas',
	kSaveAnswer = 'svan',
};

// Shows the pulse count; pulses arrive only while its flag is set.
class PulseView : public BStringView {
public:
	PulseView(BRect frame)
		: BStringView(frame, "pulses", "Pulses: 0", B_FOLLOW_LEFT | B_FOLLOW_BOTTOM)
	{
	}

	// Called by the window at its pulse rate. The count is raised before it is printed, so the
	// first pulse shows 1.
	void Pulse() override
	{
		char text[64];
		snprintf(text, sizeof(text), "Pulses: %d", (int)++fCount);
		SetText(text);
	}

private:
	// Not reset when the pulses are switched off, so counting goes on from the last number.
	int32 fCount = 0;
};

// Lines, rectangles and patterns in a grid that scrolling moves.
class DrawingView : public BView {
public:
	// B_FRAME_EVENTS is what makes the kit call FrameResized, and B_NAVIGABLE lets Tab bring the
	// focus here, which KeyDown needs.
	DrawingView(BRect frame)
		: BView(frame, "drawing", B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE)
	{
		SetViewColor(255, 255, 255);
	}

	// Ignores the update rectangle and draws the whole scene in the view's own coordinates.
	// Scrolling moves the origin of the bounds, so nothing here has to know the scroll position.
	void Draw(BRect) override
	{
		SetHighColor(200, 200, 230);
		// The grid is 600 by 400 with a line every 20: 30 vertical ones at 0 to 580 and 20
		// horizontal ones at 0 to 380.
		for (float x = 0; x < 600; x += 20)
			StrokeLine(BPoint(x, 0), BPoint(x, 400));
		for (float y = 0; y < 400; y += 20)
			StrokeLine(BPoint(0, y), BPoint(600, y));
		SetHighColor(0, 0, 0);
		SetLowColor(255, 255, 255);
		StrokeRect(BRect(10, 10, 60, 40));
		SetHighColor(255, 64, 64);
		FillRect(BRect(70, 10, 120, 40));
		SetHighColor(0, 0, 160);
		// The mixed pattern alternates the high and the low color, so this square depends on the
		// white low color set above.
		FillRect(BRect(130, 10, 180, 40), B_MIXED_COLORS);
		SetHighColor(0, 0, 0);
		StrokeLine(BPoint(10, 50), BPoint(180, 80));
		FillEllipse(BRect(190, 10, 220, 40));
		// The system fonts at their own sizes, which the kit loads while the program starts.
		SetFont(be_fixed_font);
		DrawString("be_fixed_font, 12 points", BPoint(10, 100));
		SetFont(be_bold_font);
		DrawString("be_bold_font, 12 points", BPoint(10, 118));
		SetFont(be_plain_font);
		DrawString("be_plain_font, 10 points: the quick brown fox", BPoint(10, 136));
	}

	void FrameResized(float, float) override { Invalidate(); }

	void KeyDown(const char* bytes, int32 numBytes) override
	{
		// The arrow keys scroll the drawing while it has the focus.
		switch (bytes[0]) {
			case B_LEFT_ARROW:
				ScrollBy(-10, 0);
				break;
			case B_RIGHT_ARROW:
				ScrollBy(10, 0);
				break;
			case B_UP_ARROW:
				ScrollBy(0, -10);
				break;
			case B_DOWN_ARROW:
				ScrollBy(0, 10);
				break;
			default:
				BView::KeyDown(bytes, numBytes);
		}
	}

	// A click takes the focus, without which the arrow keys would not reach KeyDown.
	void MouseDown(BPoint) override
	{
		MakeFocus(true);
		Invalidate();
	}
};

} // namespace

GalleryWindow::GalleryWindow(BRect frame)
	: BWindow(frame, "Tovaris kit gallery", B_TITLED_WINDOW, B_NOT_ZOOMABLE)
{
	BView* main = new BView(Bounds(), "main view", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	main->SetViewColor(216, 216, 216);
	AddChild(main);

	// TabsBox finds this view by the name "status" to write its own reports, so renaming it would
	// silence the tabs.
	fStatus = new BStringView(BRect(10, 10, 590, 25), "status",
		"Press a button, tick a box, use Tab, Space, Enter, Alt+A or Alt+Q",
		B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
	main->AddChild(fStatus);

	BBox* buttons = new BBox(BRect(10, 35, 200, 200), "buttons");
	buttons->SetLabel("Buttons (fancy border)");
	main->AddChild(buttons);
	// No target is set on the window's own controls: a control without one takes the window it is
	// attached to, so the message ends in MessageReceived.
	buttons->AddChild(new BButton(BRect(10, 25, 90, 50), "okay", "Okay", new BMessage(kOkay)));
	buttons->AddChild(
		new BButton(BRect(100, 25, 180, 50), "cancel", "Cancel", new BMessage(kCancel)));
	fDisabledButton = new BButton(BRect(10, 60, 180, 85), "disabled", "Disabled button",
		new BMessage(kDisabled));
	fDisabledButton->SetEnabled(false);
	buttons->AddChild(fDisabledButton);
	buttons->AddChild(new BButton(BRect(10, 95, 180, 120), "toggle", "Enable the button above",
		new BMessage(kToggleEnabled)));
	buttons->AddChild(
		new BButton(BRect(10, 130, 90, 150), "scroll", "Scroll", new BMessage(kScroll)));
	buttons->AddChild(
		new BButton(BRect(100, 130, 180, 150), "back", "Scroll back", new BMessage(kScrollBack)));

	BBox* checks = new BBox(BRect(10, 210, 200, 330), "checks", B_FOLLOW_LEFT | B_FOLLOW_TOP,
		B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE_JUMP, B_PLAIN_BORDER);
	checks->SetLabel("Check boxes (plain)");
	main->AddChild(checks);
	checks->AddChild(new BCheckBox(BRect(10, 22, 180, 42), "teach", "Teach", new BMessage(kTeach)));
	checks->AddChild(
		new BCheckBox(BRect(10, 44, 180, 64), "auto", "Auto launch", new BMessage(kAutoLaunch)));
	fPulseCheckBox = new BCheckBox(BRect(10, 66, 180, 86), "pulse", "Pulse the counter below",
		new BMessage(kPulse));
	checks->AddChild(fPulseCheckBox);
	// Without a message and disabled, this box has nothing to report; it only shows how a set,
	// disabled box looks.
	fDisabledCheckBox = new BCheckBox(BRect(10, 88, 180, 108), "disabledbox", "Disabled, set",
		nullptr);
	fDisabledCheckBox->SetValue(B_CONTROL_ON);
	fDisabledCheckBox->SetEnabled(false);
	checks->AddChild(fDisabledCheckBox);

	BBox* text = new BBox(BRect(10, 340, 200, 410), "text", B_FOLLOW_LEFT | B_FOLLOW_BOTTOM,
		B_WILL_DRAW | B_FRAME_EVENTS, B_NO_BORDER);
	text->SetLabel("Text (no border)");
	main->AddChild(text);
	BStringView* left = new BStringView(BRect(0, 18, 190, 33), "left", "Aligned left");
	text->AddChild(left);
	BStringView* right = new BStringView(BRect(0, 34, 190, 49), "right", "Aligned right");
	right->SetAlignment(B_ALIGN_RIGHT);
	text->AddChild(right);
	text->AddChild(new PulseView(BRect(0, 50, 190, 65)));

	BBox* drawing = new BBox(BRect(210, 35, 590, 410), "drawing box", B_FOLLOW_ALL_SIDES);
	drawing->SetLabel("Drawing (click it, then use the arrow keys)");
	main->AddChild(drawing);
	// Kept as a plain BView, since the window only scrolls it; the Scroll buttons move the same
	// origin as the arrow keys.
	fScroller = new DrawingView(BRect(8, 20, 372, 367));
	drawing->AddChild(fScroller);

	main->AddChild(new TabsBox(BRect(600, 35, 990, 410)));
	// Lists: in the row below the first.
	BBox* lists = new BBox(BRect(10, 420, 300, 630), "lists box", B_FOLLOW_LEFT | B_FOLLOW_BOTTOM);
	lists->SetLabel("List (click, arrows, wheel)");
	main->AddChild(lists);
	BListView* list = new BListView(BRect(8, 20, 266, 185), "list", B_SINGLE_SELECTION_LIST,
		B_FOLLOW_ALL_SIDES);
	fList = list;
	for (int i = 1; i <= 200; i++) {
		char name[64];
		// Rows 50, 100, 150 and 200 get a byte that is not valid UTF-8 and a line break, so the
		// list has to draw such names too. Both formats take the same single number.
		snprintf(name, sizeof(name), i % 50 == 0 ? "Odd \xff name\n%d" : "Setting %d", i);
		list->AddItem(new BStringItem(name));
	}
	list->SetSelectionMessage(new BMessage(kListSelection));
	list->SetInvocationMessage(new BMessage(kListInvoked));
	// The scroll view takes the list as its child, so the list is not added to the box itself.
	// Only the vertical bar is asked for.
	lists->AddChild(new BScrollView("list scroll", list, B_FOLLOW_ALL_SIDES, 0, false, true));

	BBox* editing = new BBox(BRect(310, 420, 990, 540), "editing",
		B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
	editing->SetLabel("Text (type, Shift+arrows select, Enter invokes)");
	main->AddChild(editing);
	editing->AddChild(
		new BTextControl(BRect(10, 22, 280, 42), "name", "Name:", "Tovaris", new BMessage(kName)));
	editing->AddChild(
		new BButton(BRect(10, 50, 140, 74), "save as", "Save as...", new BMessage(kSaveAs)));
	editing->AddChild(new BButton(BRect(10, 80, 140, 105), "alert", "Show the About alert",
		new BMessage(kAbout)));
	editing->AddChild(new BButton(BRect(150, 80, 280, 105), "copy", "Copy to the clipboard",
		new BMessage(kCopy)));
	BTextView* styled = new BTextView(BRect(290, 20, 570, 110), "styled", BRect(2, 2, 276, 88),
		B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
	styled->SetStylable(true);
	styled->SetText("Styled runs: bold, red and large, in text that wraps at word boundaries "
					"and can be edited.\nA second paragraph.");
	BFont bold(be_bold_font);
	// Offsets count bytes from the start of the text and the end is exclusive: 13 to 17 is "bold",
	// 19 to 22 is "red" and 27 to 32 is "large". Changing the words before them means counting
	// again.
	styled->SetFontAndColor(13, 17, &bold);
	const rgb_color red = make_color(200, 0, 0);
	styled->SetFontAndColor(19, 22, nullptr, B_FONT_ALL, &red);
	BFont large(be_plain_font);
	large.SetSize(16);
	// The B_FONT_SIZE mask applies only the size of the font given, where the calls above set the
	// whole font or the color.
	styled->SetFontAndColor(27, 32, &large, B_FONT_SIZE);
	editing->AddChild(styled);

	AddShortcut('A', B_COMMAND_KEY, new BMessage(kAbout));
	BRect screen = BScreen().Frame();
	// The minimum of 1000 by 640 fits the fixed layout. Boxes that follow the bottom edge would
	// slide over those that follow the top if the window became shorter.
	SetSizeLimits(1000, screen.Width(), 640, screen.Height());
	// In microseconds: 500000 gives the two pulses a second that the kPulse report mentions.
	SetPulseRate(500000);
}

// As the program's About alert: the name bold and large through the text view, the answer by
// message.
void GalleryWindow::_ShowAbout()
{
	BAlert* alert = new BAlert("", "Tovaris\nThe kit gallery.\n\nVersion 1.0\n\n", "Web page",
		"E-mail", "OK", B_WIDTH_FROM_LABEL, B_INFO_ALERT);
	if (BTextView* view = alert->TextView()) {
		view->SetStylable(true);
		// Selects the seven letters of "Tovaris", because SetFontAndColor without offsets works on
		// the selection. The font is then read back at offset 2, inside the name, so that only its
		// size changes and it stays bold.
		view->Select(0, 7);
		view->SetFontAndColor(be_bold_font, B_FONT_ALL);
		BFont font;
		view->GetFontAndColor(2, &font);
		font.SetSize(24);
		view->SetFontAndColor(&font, B_FONT_ALL);
	}
	// Buttons count from 0, so Escape answers as "OK", and the report then says button 2.
	alert->SetShortcut(2, B_ESCAPE);
	// With an invoker Go returns at once instead of waiting, so the window keeps handling messages
	// while the alert is open. The answer comes as kAlertAnswer.
	alert->Go(new BInvoker(new BMessage(kAlertAnswer), this));
	_Report("Alt+A or the button: the About alert");
}

// Rows are removed from the end, so the indexes still to be visited stay valid.
GalleryWindow::~GalleryWindow()
{
	// The views go with the window after this; the list only holds its rows, never owns them.
	for (int32 i = fList->CountItems() - 1; i >= 0; i--)
		delete fList->RemoveItem(i);
}

// The panel is set up only once; later calls just show it, so the folder and title are not set
// again.
void GalleryWindow::_ShowSavePanel()
{
	if (fSavePanel == nullptr) {
		BMessenger target(this);
		BMessage message(kSaveAnswer);
		fSavePanel = std::make_unique<BFilePanel>(B_SAVE_PANEL, &target, nullptr, 0, false,
			&message);
		// The panel's window is a looper with its own thread and must be locked before it is
		// touched.
		if (fSavePanel->Window()->Lock()) {
			fSavePanel->Window()->SetTitle("Save the gallery's settings");
			fSavePanel->Window()->Unlock();
		}
		const char* home = getenv("HOME");
		fSavePanel->SetPanelDirectory(home != nullptr ? home : ".");
		fSavePanel->SetSaveText("Untitled");
	}
	fSavePanel->Show();
	_Report("The save panel: pick a folder, type a name, Save or Cancel");
}

// Replaces the previous line, so only the latest report is seen. TabsBox writes to the same view
// without passing here.
void GalleryWindow::_Report(const char* text)
{
	fStatus->SetText(text);
}

void GalleryWindow::MessageReceived(BMessage* message)
{
	// Shared by the cases that format a report. snprintf cuts longer text, such as a long path, at
	// 127 bytes.
	char text[128];
	switch (message->what) {
		case kOkay:
		case kCancel:
			snprintf(text, sizeof(text), "\"%s\" pressed (%d presses so far)",
				message->what == kOkay ? "Okay" : "Cancel", (int)++fPresses);
			_Report(text);
			break;
		case kDisabled:
			_Report("The button that was disabled was pressed");
			break;
		case kToggleEnabled: {
			// The button's own state decides, so no separate flag can disagree with it.
			bool enable = !fDisabledButton->IsEnabled();
			fDisabledButton->SetEnabled(enable);
			fDisabledButton->SetLabel(enable ? "Enabled now" : "Disabled button");
			_Report(enable ? "The button is enabled" : "The button is disabled");
			break;
		}
		case kTeach:
		case kAutoLaunch:
			snprintf(text, sizeof(text), "\"%s\" is %s",
				message->what == kTeach ? "Teach" : "Auto launch",
				message->GetInt32("be:value", 0) == B_CONTROL_ON ? "on" : "off");
			_Report(text);
			break;
		// Switches the counter by its B_PULSE_NEEDED flag alone and leaves the view's other flags
		// as they were.
		case kPulse: {
			BView* pulses = FindView("pulses");
			bool on = fPulseCheckBox->Value() == B_CONTROL_ON;
			if (pulses != nullptr)
				pulses->SetFlags(
					on ? pulses->Flags() | B_PULSE_NEEDED : pulses->Flags() & ~B_PULSE_NEEDED);
			_Report(on ? "Pulsing twice a second" : "Pulse stopped");
			break;
		}
		case kScroll:
			fScroller->ScrollBy(20, 20);
			_Report("Scrolled by 20, 20");
			break;
		case kScrollBack:
			fScroller->ScrollTo(0, 0);
			_Report("Scrolled back");
			break;
		case kListSelection:
		case kListInvoked:
			// The index counts from 0, so "Setting 1" is reported as row 0; -1 means that the
			// message carries no index, as when nothing is selected.
			snprintf(text, sizeof(text), "List row %d %s", (int)message->GetInt32("index", -1),
				message->what == kListInvoked ? "invoked" : "selected");
			_Report(text);
			break;
		case kCopy: {
			// As the program's About alert does: the text without a terminating zero byte.
			const char* copied = "Copied from the Tovaris kit gallery";
			if (be_clipboard == nullptr || !be_clipboard->Lock()) {
				_Report("The clipboard cannot be locked");
				break;
			}
			// The clipboard must stay locked from Clear to Commit. Clear drops the old contents
			// first, and the new data reaches other programs only with Commit, whose status
			// decides the report.
			be_clipboard->Clear();
			be_clipboard->Data()->AddData("text/plain", B_MIME_TYPE, copied, strlen(copied));
			status_t status = be_clipboard->Commit();
			be_clipboard->Unlock();
			_Report(status == B_OK ? "Copied; paste it in another program" : "Copying failed");
			break;
		}
		case kAbout:
			_ShowAbout();
			break;
		case kSaveAs:
			_ShowSavePanel();
			break;
		// Nothing is written to disk: the folder and name are only shown, with "?" for a folder
		// that has no path.
		case kSaveAnswer: {
			entry_ref directory;
			const char* name = nullptr;
			if (message->FindRef("directory", &directory) != B_OK
				|| message->FindString("name", &name) != B_OK) {
				_Report("The save panel answered without a folder or a name");
				break;
			}
			BPath path(&directory);
			snprintf(text, sizeof(text), "Save as \"%s\" in %s", name,
				path.InitCheck() == B_OK ? path.Path() : "?");
			_Report(text);
			break;
		}
		case kAlertAnswer:
			snprintf(text, sizeof(text), "The alert answered: button %d",
				(int)message->GetInt32("which", -1));
			_Report(text);
			break;
		case kName: {
			// The cast gives null both for a missing view and for one of another type, and the
			// report then shows an empty name.
			BTextControl* name = dynamic_cast<BTextControl*>(FindView("name"));
			snprintf(text, sizeof(text), "Name: \"%s\"", name != nullptr ? name->Text() : "");
			_Report(text);
			break;
		}
		default:
			BWindow::MessageReceived(message);
	}
}

// Closing the window ends the whole program, so the application is told to quit too.
bool GalleryWindow::QuitRequested()
{
	be_app->PostMessage(B_QUIT_REQUESTED);
	return true;
}

// Only losing the activation is reported. An alert or panel that takes it can therefore replace
// the line written when it was opened.
void GalleryWindow::WindowActivated(bool active)
{
	if (fStatus != nullptr && !active)
		_Report("The window is inactive");
}
