/*
 * Turns the matching files of a folder into rows and reports selection changes by message.
 * AddFiles resolves each directory entry to a path and gives it to Add, which makes the row.
 * CurrentFileName hands out the row's own string, so that pointer dies when FreeAll deletes the
 * row.
 */
#include "ConfigListView.h"

#include "ConfigItem.h"

#include <MessageCodes.h>

#include <Directory.h>
#include <Entry.h>
#include <Messenger.h>
#include <Path.h>
#include <ScrollView.h>

#include <cstring>
#include <strings.h>
#include <sys/stat.h>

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

void ConfigListView::AddFiles(const char* folder, const char* extension)
{
	BDirectory directory(folder);
	if (directory.InitCheck() != B_OK)
		return;
	entry_ref ref;
	while (directory.GetNextRef(&ref) == B_OK) {
		BEntry entry(&ref, true);
		BPath path;
		if (entry.InitCheck() != B_OK || entry.GetPath(&path) != B_OK || path.Path() == nullptr)
			continue;
		// The kit's traversing BEntry accepts a link that leads nowhere; such an entry is skipped.
		struct stat info;
		if (stat(path.Path(), &info) != 0)
			continue;
		// The path is already resolved, so for a link the extension of its target counts, not that
		// of the link's own name.
		const char* dot = strrchr(path.Path(), '.');
		if (dot != nullptr && strcasecmp(dot + 1, extension) == 0)
			Add(path.Path());
	}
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
