#include "SettingsBox.h"

#include "AppDir.h"
#include "ConfigListView.h"
#include "ViEdButton.h"

#include <MessageCodes.h>

#include <AppDefs.h>
#include <Directory.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <ScrollView.h>
#include <Window.h>

SettingsBox::SettingsBox(BRect frame, const char* name, BView* panelView, uint32 resizingMode,
	uint32 flags, border_style border, const BFont* labelFont, float labelSize)
	: BBox(frame, name, resizingMode, flags, border),
	  labelFont(labelFont),
	  labelSize(labelSize),
	  panelView(panelView)
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
}

SettingsBox::~SettingsBox() = default;

void SettingsBox::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case B_SIMPLE_DATA:
			break;
		case kMsgSelectionChanged:
			SelectionChanged();
			break;
		default:
			BBox::MessageReceived(message);
			break;
	}
}

void SettingsBox::AttachedToWindow()
{
	if (listView == nullptr) {
		BRect bounds = Bounds();
		float w = bounds.right;
		float h = bounds.bottom;
		BScrollView* scrollView;
		// The 66 points left at the bottom hold the two rows of buttons.
		listView = ConfigListView::InScrollView(BRect(8, 20, w - 22, h - 66), &scrollView);
		LookForSettingFiles();
		listView->SetPanelView(this);
		AddChild(scrollView);

		// Two equal buttons share the width with margins and a gap of 3 each: for a width of 150
		// each gets 70.5, from 3 to 73.5 and from 76.5 to 147.
		float half = (w - 9) / 2;
		loadButton = _AddButton(BRect(3, h - 54, 43, h - 30), "Load", kMsgLoadSetting);
		saveButton = _AddButton(BRect(46, h - 54, 86, h - 30), "Save", kMsgSaveSetting);
		saveAsButton = _AddButton(BRect(89, h - 54, w - 3, h - 30), "Save as...",
			kMsgSaveSettingAs);
		deleteButton = _AddButton(BRect(3, h - 27, 3 + half, h - 3), "Delete", kMsgDeleteSetting);
		newButton = _AddButton(BRect(w - 3 - half, h - 27, w - 3, h - 3), "New", kMsgNewSetting);
	}
	MakeFocus(true);
	// Sets the first button states, as no selection has been reported yet.
	SelectionChanged();
}

ViEdButton* SettingsBox::_AddButton(BRect frame, const char* label, uint32 what)
{
	auto* button = new ViEdButton(frame, "", label, new BMessage(what),
		B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM, B_WILL_DRAW | B_NAVIGABLE, be_plain_font, 9);
	button->SetTarget(Window());
	AddChild(button);
	return button;
}

void SettingsBox::Draw(BRect updateRect)
{
	SetFont(labelFont, B_FONT_ALL);
	SetFontSize(labelSize);
	BBox::Draw(updateRect);
}

void SettingsBox::LookForSettingFiles()
{
	create_directory(AppFolder("Settings").c_str(), 0777);
	listView->AddFiles(ListedFolders("Settings"), "zeps");
}

void SettingsBox::Rescan()
{
	if (listView == nullptr || !LockLooper())
		return;
	listView->Refill(ListedFolders("Settings"), "zeps");
	SelectionChanged();
	UnlockLooper();
}

void SettingsBox::UpdateSettingFilesList()
{
	if (listView == nullptr || !LockLooper())
		return;
	// AddFiles appends, so without this the files would be listed twice.
	listView->FreeAll();
	LookForSettingFiles();
	UnlockLooper();
}

const char* SettingsBox::GetCurrentSetting()
{
	return listView != nullptr ? listView->CurrentFileName() : "";
}

void SettingsBox::SelectSetting(int32 index)
{
	if (listView == nullptr || !LockLooper())
		return;
	// A negative index stands for no selection.
	if (index < 0)
		listView->DeselectAll();
	else
		listView->Select(index);
	UnlockLooper();
}

void SettingsBox::SelectionChanged()
{
	// The buttons are made together, so this one test covers those used below.
	if (loadButton == nullptr)
		return;
	bool selected = listView->CurrentSelection() >= 0;
	loadButton->SetEnabled(selected);
	deleteButton->SetEnabled(selected);
	// A selection alone is enough for Load and Delete, while Save needs saveAllowed as well.
	saveButton->SetEnabled(selected && saveAllowed);
}

void SettingsBox::SaveAsEnable(bool on)
{
	if (saveAsButton == nullptr || !LockLooper())
		return;
	saveAsButton->SetEnabled(on);
	newButton->SetEnabled(on);
	saveAllowed = true;
	// Under the same lock, as the main window may call from another thread.
	SelectionChanged();
	UnlockLooper();
}
