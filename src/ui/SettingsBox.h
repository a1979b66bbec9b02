// The box "Your saved settings": the setting files of the application directory's Settings
// folder, and the five buttons that load, save, delete and clear binding sets through the window.
#pragma once

#include <Box.h>

class ConfigListView;
class ViEdButton;

class SettingsBox : public BBox {
public:
	// `panelView` and `labelFont` are not owned.
	SettingsBox(BRect frame, const char* name, BView* panelView, uint32 resizingMode, uint32 flags,
		border_style border, const BFont* labelFont, float labelSize);
	~SettingsBox() override;

	void MessageReceived(BMessage* message) override;
	// Builds the list and the buttons the first time; every time, takes the focus and sets the
	// buttons from the selection.
	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;

	// Creates the application folder's Settings when it is missing, then fills the list from the
	// user's folder and that one.
	void LookForSettingFiles();
	// Lists the folders again under the looper's lock, keeping the selection on the same name
	// (a change of the folders seen while the program runs).
	void Rescan();
	// Rescans the folders under the looper's lock; no row is selected afterwards.
	void UpdateSettingFilesList();
	// The full path held by the selected row, "" when none is; valid until the next rescan.
	const char* GetCurrentSetting();
	// index < 0 deselects every row.
	void SelectSetting(int32 index);
	// "Load" and "Delete" follow the selection, "Save" also `saveAllowed`.
	void SelectionChanged();
	// Enables or disables "Save as..." and "New"; from the first call on, "Save" may be enabled.
	void SaveAsEnable(bool on);

	const BFont* labelFont;
	float labelSize;
	BView* panelView;
	ConfigListView* listView = nullptr;
	ViEdButton* loadButton = nullptr;
	ViEdButton* saveButton = nullptr;
	ViEdButton* saveAsButton = nullptr;
	ViEdButton* deleteButton = nullptr;
	ViEdButton* newButton = nullptr;
	bool saveAllowed = false;

private:
	ViEdButton* _AddButton(BRect frame, const char* label, uint32 what);
};
