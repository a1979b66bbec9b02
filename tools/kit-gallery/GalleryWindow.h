// One window with every control of the interface kit, each doing something visible.
#pragma once

#include <ListView.h>
#include <Window.h>

#include <memory>

class BButton;
class BFilePanel;
class BCheckBox;
class BStringView;
class BView;

class GalleryWindow : public BWindow {
public:
	explicit GalleryWindow(BRect frame);
	~GalleryWindow() override;

	void MessageReceived(BMessage* message) override;
	bool QuitRequested() override;
	void WindowActivated(bool active) override;

private:
	void _Report(const char* text);
	void _ShowAbout();
	void _ShowSavePanel();

	BStringView* fStatus = nullptr;
	BButton* fDisabledButton = nullptr;
	BCheckBox* fDisabledCheckBox = nullptr;
	BCheckBox* fPulseCheckBox = nullptr;
	BView* fScroller = nullptr;
	// Its rows are ours: a list does not delete its items.
	BListView* fList = nullptr;
	int32 fPresses = 0;
	// Made at the first "Save as...", then shown again each time, as the program does.
	std::unique_ptr<BFilePanel> fSavePanel;
};
