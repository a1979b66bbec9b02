// A list of file rows that tells one view, its panel view, about every change of its selection.
#pragma once

#include <ListView.h>

class BScrollView;
class ConfigItem;

class ConfigListView : public BListView {
public:
	ConfigListView(BRect frame, const char* name, list_view_type type, uint32 resizingMode,
		uint32 flags);
	// Removes and deletes every row.
	~ConfigListView() override;

	// Sends 'SelC' to the panel view, if one is set and attached to a looper; queued, the
	// sender does not wait.
	void SelectionChanged() override;

	void SetPanelView(BView* view) { panelView = view; }
	// A new row for `fileName` at the end of the list; the list owns it.
	ConfigItem* Add(const char* fileName);
	void FreeAll();
	// The full path held by the selected row; "" when none is selected, never null.
	const char* CurrentFileName() const;
	// Appends a row for every entry of `folder` whose name ends in "." and `extension`, compared
	// without regard to case, in the order the file system gives them. Links are followed; an
	// entry whose link cannot be resolved is skipped. A folder that cannot be opened adds nothing.
	void AddFiles(const char* folder, const char* extension);

	// A new list with the boxes' frame, type, resizing rule and flags, wrapped in its scroll view
	// (vertical bar only); the caller adds the scroll view, which owns the list, as a child.
	static ConfigListView* InScrollView(BRect frame, BScrollView** scrollView);

	// Not owned; null until set, and then nothing is sent.
	BView* panelView = nullptr;
};
