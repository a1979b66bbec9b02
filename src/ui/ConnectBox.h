// The box "Available functions in the selected application": one tab per tab block of the current
// configuration file, one button per function on that tab's page. Rebuilt as a whole whenever it
// is told another file.
#pragma once

#include <Box.h>

class BTabView;

class ConnectBox : public BBox {
public:
	// `panelView` and `labelFont` are not owned.
	ConnectBox(BRect frame, const char* name, BView* panelView, uint32 resizingMode, uint32 flags,
		border_style border, const BFont* labelFont, float labelSize);
	~ConnectBox() override;

	void MessageReceived(BMessage* message) override;
	// Builds the (still empty) tab view and takes the focus.
	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;

	// `path` is not copied: it must live until the next call (the main view passes the path held
	// by a row of the configuration list, which lives as long as the list).
	void SetCurrentConfig(const char* path);
	// Replaces the tab view with one built from `currentConfig`, under the window's lock. The
	// pages take over the configuration's tabs; the rest of the record is destroyed. A file that
	// cannot be read gives one page named after the file, with the reader's error, and posts
	// kMsgConfigNotRead to the window.
	void ModifyTheTabView();

	const BFont* labelFont;
	float labelSize;
	BView* panelView;
	BTabView* tabView = nullptr;
	const char* currentConfig = "";
	// The DefaultAutoStart of the configuration shown: 1 or 0, -1 when it gave none or could
	// not be read.
	int8 defaultAutoStart = -1;

private:
	void _AddErrorPage(BRect frame);
};
