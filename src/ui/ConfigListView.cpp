#include "ConfigListView.h"

#include "AppDir.h"
#include "ConfigItem.h"

#include <MessageCodes.h>

#include <Messenger.h>
#include <ScrollView.h>

ConfigListView::ConfigListView(BRect frame, const char* name, list_view_type type,
	uint32 resizingMode, uint32 flags)
	: BListView(frame, name, type, resizingMode, flags)
{
}

ConfigListView::~ConfigListView()
{
	// The rows go while the list still knows them: no selection report reaches the panel view
	// from a list being destroyed.
	panelView = nullptr;
	FreeAll();
}

void ConfigListView::SelectionChanged()
{
	if (panelView == nullptr)
		return;
	BMessenger messenger(panelView);
	if (messenger.IsValid())
		messenger.SendMessage(kMsgSelectionChanged);
}

ConfigItem* ConfigListView::Add(const char* fileName)
{
	auto* item = new ConfigItem(fileName);
	AddItem(item);
	return item;
}

void ConfigListView::FreeAll()
{
	// RemoveItem gives the row back without deleting it, so the delete here is what frees it.
	while (!IsEmpty())
		delete RemoveItem((int32)0);
}

const char* ConfigListView::CurrentFileName() const
{
	// With nothing selected CurrentSelection is negative, and ItemAt answers null for it.
	auto* item = static_cast<ConfigItem*>(ItemAt(CurrentSelection()));
	return item != nullptr ? item->GetFileName() : "";
}

void ConfigListView::AddFiles(const std::vector<std::string>& folders, const char* extension)
{
	for (const ListedFile& file : ListFiles(folders, extension))
		Add(file.path.c_str());
}

void ConfigListView::Refill(const std::vector<std::string>& folders, const char* extension)
{
	int32 selected = CurrentSelection();
	std::string name = selected >= 0 ? static_cast<ConfigItem*>(ItemAt(selected))->ShownName()
									 : std::string();
	BView* panel = panelView;
	panelView = nullptr;
	FreeAll();
	AddFiles(folders, extension);
	if (selected >= 0) {
		int32 index = IndexOfName(name);
		if (index >= 0)
			Select(index);
	}
	panelView = panel;
}

int32 ConfigListView::IndexOfName(const std::string& name) const
{
	for (int32 i = 0; i < CountItems(); i++) {
		if (static_cast<ConfigItem*>(ItemAt(i))->ShownName() == name)
			return i;
	}
	return -1;
}

ConfigListView* ConfigListView::InScrollView(BRect frame, BScrollView** scrollView)
{
	// `frame` is the list's own; the scroll view sizes itself around it.
	auto* list = new ConfigListView(frame, "", B_SINGLE_SELECTION_LIST, B_FOLLOW_ALL_SIDES,
		B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE);
	*scrollView = new BScrollView("", list, B_FOLLOW_ALL_SIDES, B_FRAME_EVENTS, false, true,
		B_FANCY_BORDER);
	return list;
}
