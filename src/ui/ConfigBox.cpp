#include "ConfigBox.h"

#include "AppDir.h"
#include "ConfigListView.h"

#include <MessageCodes.h>

#include <AppDefs.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <ScrollView.h>

ConfigBox::ConfigBox(BRect frame, const char* name, BView* panelView, uint32 resizingMode,
	uint32 flags, border_style border, const BFont* labelFont, float labelSize)
	: BBox(frame, name, resizingMode, flags, border),
	  labelFont(labelFont),
	  labelSize(labelSize),
	  panelView(panelView)
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
}

ConfigBox::~ConfigBox() = default;

void ConfigBox::MessageReceived(BMessage* message)
{
	if (message->what == B_SIMPLE_DATA)
		return;
	BBox::MessageReceived(message);
}

void ConfigBox::AttachedToWindow()
{
	if (listView == nullptr) {
		BRect bounds = Bounds();
		BScrollView* scrollView;
		listView = ConfigListView::InScrollView(BRect(8, 20, bounds.right - 22, bounds.bottom - 9),
			&scrollView);
		// The rows go in before the panel view is set, so filling the list cannot send a report.
		LookForConfigFiles();
		listView->SetPanelView(panelView);
		AddChild(scrollView);
	}
	MakeFocus(true);
}

void ConfigBox::Draw(BRect updateRect)
{
	// The size comes second, because B_FONT_ALL would overwrite it with the font's own.
	SetFont(labelFont, B_FONT_ALL);
	SetFontSize(labelSize);
	BBox::Draw(updateRect);
}

void ConfigBox::LookForConfigFiles()
{
	listView->AddFiles(ListedFolders("Configurations"), "zepc");
}

void ConfigBox::Rescan()
{
	if (listView == nullptr || !LockLooper())
		return;
	listView->Refill(ListedFolders("Configurations"), "zepc");
	UnlockLooper();
}

const char* ConfigBox::GetCurrentConfig()
{
	return listView != nullptr ? listView->CurrentFileName() : "";
}

void ConfigBox::SelectConfig(int32 index)
{
	if (listView == nullptr || !LockLooper())
		return;
	listView->Select(index);
	UnlockLooper();
}
