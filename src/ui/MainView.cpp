#include "MainView.h"

#include "ConfigBox.h"
#include "ConnectBox.h"
#include "SettingsBox.h"

#include <MessageCodes.h>
#include <Version.h>

#include <Alert.h>
#include <AppDefs.h>
#include <CheckBox.h>
#include <Clipboard.h>
#include <InterfaceDefs.h>
#include <Invoker.h>
#include <Message.h>
#include <StringView.h>
#include <TextView.h>
#include <Window.h>

#include <cstring>

const char* const kAuthorWebPage = "https://tovaris.example.org/";
const char* const kAuthorEMail = "tovaris@example.org";

namespace {

const char* const kProductName = "Tovaris";

const uint32 kBoxFlags = B_WILL_DRAW | B_NAVIGABLE_JUMP | B_FRAME_EVENTS;

// These match the order of the first two buttons in the About alert, so moving a button means
// changing its value here.
enum {
	kWhichWebPage = 0,
	kWhichEMail = 1,
};

} // namespace

MainView::MainView(BRect frame)
	: BView(frame, "main view", B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_FRAME_EVENTS)
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
}

MainView::~MainView() = default;

void MainView::AttachedToWindow()
{
	// The children outlive a detachment, so attaching again must not build a second set.
	if (configBox != nullptr)
		return;
	configBox = new ConfigBox(BRect(10, 65, 160, 227), "", this, B_FOLLOW_TOP_BOTTOM, kBoxFlags,
		B_FANCY_BORDER, be_plain_font, 12);
	configBox->SetLabel("Available applications");
	AddChild(configBox);
	settingsBox = new SettingsBox(BRect(10, 237, 160, 410), "", this, B_FOLLOW_BOTTOM, kBoxFlags,
		B_FANCY_BORDER, be_plain_font, 12);
	settingsBox->SetLabel("Your saved settings");
	AddChild(settingsBox);
	connectBox = new ConnectBox(BRect(170, 10, 590, 410), "", this, B_FOLLOW_ALL_SIDES, kBoxFlags,
		B_FANCY_BORDER, be_plain_font, 12);
	connectBox->SetLabel("Available functions in the selected application");
	AddChild(connectBox);

	teachCheckBox = _AddCheckBox(BRect(10, 35, 65, 55), "Teach", kMsgTeachSwitched);
	autoLaunchCheckBox = _AddCheckBox(BRect(75, 35, 160, 55), "Auto launch", kMsgAutoLaunch);
	// Until the receiver has been found.
	teachCheckBox->SetEnabled(false);
	autoLaunchCheckBox->SetEnabled(true);

	statusView = new BStringView(BRect(10, 10, 160, 25), "Status", "Searching receiver (IRMAN)",
		B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW);
	AddChild(statusView);

	// The shortcut is aimed at this view, which handles B_ABOUT_REQUESTED itself.
	Window()->AddShortcut('A', B_COMMAND_KEY, new BMessage(B_ABOUT_REQUESTED), this);
}

BCheckBox* MainView::_AddCheckBox(BRect frame, const char* label, uint32 what)
{
	auto* checkBox = new BCheckBox(frame, "", label, new BMessage(what),
		B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE);
	// The window must exist by now, so this can be called from AttachedToWindow but not from the
	// constructor.
	checkBox->SetTarget(Window());
	AddChild(checkBox);
	checkBox->SetValue(B_CONTROL_OFF);
	return checkBox;
}

void MainView::FrameResized(float /*width*/, float /*height*/)
{
	Redraw();
}

void MainView::Redraw()
{
	Invalidate(Bounds());
}

void MainView::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kMsgCopyAddress:
			_CopyAddress(message);
			break;
		case kMsgSelectionChanged:
			if (configBox != nullptr) {
				// Not copied: the path lives in the list's row, as long as the list.
				connectBox->currentConfig = configBox->GetCurrentConfig();
				connectBox->ModifyTheTabView();
				// The configuration says whether its target should be started with the first
				// key; the user may still change the box before teaching.
				if (connectBox->defaultAutoStart >= 0 && autoLaunchCheckBox != nullptr)
					autoLaunchCheckBox->SetValue(
						connectBox->defaultAutoStart > 0 ? B_CONTROL_ON : B_CONTROL_OFF);
			}
			break;
		case B_ABOUT_REQUESTED:
			AboutRequested();
			break;
		default:
			BView::MessageReceived(message);
			break;
	}
}

void MainView::AboutRequested()
{
	std::string text = std::string(kProductName) + "\n" + "Written by Ostrel Marhenk.\n"
		+ "Free to use, copy and change; it comes without any warranty.\n" + "\n"
		+ "Version " TOVARIS_VERSION "\n" + "e-Mail: " + kAuthorEMail + "\n"
		+ "Webpage: " + kAuthorWebPage + "\n" + "\n";
	// Titled, as the window manager shows it beside the main window.
	auto* alert = new BAlert("About Tovaris", text.c_str(), "Tovaris's Webpage to Clipboard",
		"Ostrel's e-Mail address to Clipboard", "OK", B_WIDTH_FROM_LABEL, B_INFO_ALERT);
	if (BTextView* textView = alert->TextView()) {
		// Without this a font change would apply to the whole text instead of the selected product
		// name.
		textView->SetStylable(true);
		textView->Select(0, (int32)strlen(kProductName));
		textView->SetFontAndColor(be_bold_font, B_FONT_ALL);
		BFont font;
		// Offset 2 lies inside the product name, so this picks up the bold font just set and
		// changes its size alone.
		textView->GetFontAndColor(2, &font);
		font.SetSize(24);
		textView->SetFontAndColor(&font, B_FONT_ALL);
	}
	// Given an invoker, Go returns at once. The alert adds the index of the pressed button to the
	// message as "which".
	alert->Go(new BInvoker(new BMessage(kMsgCopyAddress), this));
}

void MainView::_CopyAddress(BMessage* message)
{
	int32 which;
	if (message->FindInt32("which", &which) != B_OK)
		return;
	const char* address;
	// "OK" is index 2, matches neither address and leaves the clipboard untouched.
	if (which == kWhichWebPage)
		address = kAuthorWebPage;
	else if (which == kWhichEMail)
		address = kAuthorEMail;
	else
		return;
	if (be_clipboard == nullptr || !be_clipboard->Lock())
		return;
	// Clear comes first, so that no other format of the earlier content stays beside the new text.
	// Nothing reaches other programs until Commit.
	be_clipboard->Clear();
	be_clipboard->Data()->AddData("text/plain", B_MIME_TYPE, address, (ssize_t)strlen(address));
	be_clipboard->Commit();
	be_clipboard->Unlock();
}

void MainView::SetStatus(const char* text)
{
	// The null test also covers calls made before the view is attached.
	if (statusView == nullptr || !LockLooper())
		return;
	statusView->SetText(text);
	// The line is narrow and a failure's words are long: the whole text is there on hover.
	statusView->SetToolTip(text);
	UnlockLooper();
}

void MainView::EnableTechCBox(bool on)
{
	if (teachCheckBox == nullptr || !LockLooper())
		return;
	teachCheckBox->SetEnabled(on);
	UnlockLooper();
}

void MainView::EnableALaunchCBox(bool on)
{
	if (autoLaunchCheckBox == nullptr || !LockLooper())
		return;
	autoLaunchCheckBox->SetEnabled(on);
	UnlockLooper();
}

bool MainView::TeachMode()
{
	// Before the check box exists the mode counts as off.
	return teachCheckBox != nullptr && teachCheckBox->Value() == B_CONTROL_ON;
}

bool MainView::AutoLaunch()
{
	return autoLaunchCheckBox != nullptr && autoLaunchCheckBox->Value() == B_CONTROL_ON;
}

void MainView::EnableSaveAs(bool on)
{
	if (settingsBox != nullptr)
		settingsBox->SaveAsEnable(on);
}

const char* MainView::GetCurrentSetting()
{
	// The pointer belongs to a row of the settings list, and UpdateSettingFilesList deletes those
	// rows. Copy the path if it is needed after that.
	return settingsBox != nullptr ? settingsBox->GetCurrentSetting() : "";
}

void MainView::UpdateSettingFilesList()
{
	if (settingsBox != nullptr)
		settingsBox->UpdateSettingFilesList();
}

void MainView::ConfigurationsChanged()
{
	if (configBox == nullptr)
		return;
	configBox->Rescan();
	connectBox->Reload(configBox->GetCurrentConfig());
}

void MainView::SettingsChanged()
{
	if (settingsBox != nullptr)
		settingsBox->Rescan();
}

void MainView::SelectConfig(int32 index)
{
	if (configBox != nullptr)
		configBox->SelectConfig(index);
}
