// The box "Available applications": the configuration files of the user's Configurations folder
// and the application directory's, by name. Its list reports selection changes to the panel view
// (the main view).
#pragma once

#include <Box.h>

class ConfigListView;

class ConfigBox : public BBox {
public:
	// `panelView` and `labelFont` are not owned.
	ConfigBox(BRect frame, const char* name, BView* panelView, uint32 resizingMode, uint32 flags,
		border_style border, const BFont* labelFont, float labelSize);
	~ConfigBox() override;

	void MessageReceived(BMessage* message) override;
	// Builds the list the first time; every time, takes the focus.
	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;

	// Fills the list from the user's folder and the application folder's.
	void LookForConfigFiles();
	// Lists the folders again, under the looper's lock, keeping the selection on the same name
	// while it is still listed; reports nothing to the panel view (the caller looks at what is
	// selected afterwards).
	void Rescan();
	// The full path held by the selected row, "" when none is; valid until the next Rescan. No
	// lock.
	const char* GetCurrentConfig();
	// Selects the row at `index` as the only selection, under the looper's lock.
	void SelectConfig(int32 index);

	const BFont* labelFont;
	float labelSize;
	BView* panelView;
	ConfigListView* listView = nullptr;
};
