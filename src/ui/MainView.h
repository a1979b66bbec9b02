// The single top view of the main window: the status line, the "Teach" and "Auto launch" check
// boxes, and the boxes of configurations, settings and functions. Shows the About alert and copies
// the author's addresses to the clipboard on request.
#pragma once

#include <View.h>

class BCheckBox;
class BStringView;
class ConfigBox;
class ConnectBox;
class SettingsBox;

// What the About alert shows and copies.
extern const char* const kAuthorWebPage;
extern const char* const kAuthorEMail;

class MainView : public BView {
public:
	explicit MainView(BRect frame);
	~MainView() override;

	void MessageReceived(BMessage* message) override;
	// Builds the children, the first time only.
	void AttachedToWindow() override;
	void FrameResized(float width, float height) override;

	void Redraw();
	// Opens a new About alert; its answers come back as 100.
	void AboutRequested();

	// For the main window. Those that change a control lock the looper themselves and do
	// nothing before the children exist or when the lock cannot be had.
	// The text is the status line's tooltip too, since a long one does not fit.
	void SetStatus(const char* text);
	void EnableTechCBox(bool on);
	void EnableALaunchCBox(bool on);
	// Without a lock.
	bool TeachMode();
	bool AutoLaunch();
	void EnableSaveAs(bool on);
	const char* GetCurrentSetting();
	void UpdateSettingFilesList();
	// The folders changed while the program runs: the lists are read again with their
	// selections kept by name, and the selected configuration's tabs are built again when its
	// file changed (or emptied when it is gone).
	void ConfigurationsChanged();
	void SettingsChanged();
	void SelectConfig(int32 index);

	BCheckBox* teachCheckBox = nullptr;
	BCheckBox* autoLaunchCheckBox = nullptr;
	// Set once the children exist.
	ConfigBox* configBox = nullptr;
	SettingsBox* settingsBox = nullptr;
	ConnectBox* connectBox = nullptr;
	BStringView* statusView = nullptr;

private:
	void _CopyAddress(BMessage* message);
	BCheckBox* _AddCheckBox(BRect frame, const char* label, uint32 what);
};
