// A list of file rows that tells one view, its panel view, about every change of its selection.
#pragma once

#include <ListView.h>

#include <string>
#include <vector>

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
	// Appends a row for every file ListFiles gives for `folders` and `extension`, in its order.
	void AddFiles(const std::vector<std::string>& folders, const char* extension);
	// Empties the list and adds the files again, selecting the row of the name that was selected
	// if it is still there; no 'SelC' is sent meanwhile.
	void Refill(const std::vector<std::string>& folders, const char* extension);
	// The row whose shown name is `name`; -1 when none is.
	int32 IndexOfName(const std::string& name) const;

	// A new list with the boxes' frame, type, resizing rule and flags, wrapped in its scroll view
	// (vertical bar only); the caller adds the scroll view, which owns the list, as a child.
	static ConfigListView* InScrollView(BRect frame, BScrollView** scrollView);

	// Not owned; null until set, and then nothing is sent.
	BView* panelView = nullptr;
};
