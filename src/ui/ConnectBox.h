// The box "Available functions in the selected application": one tab per tab block of the current
// configuration file, one button per function on that tab's page. Rebuilt as a whole whenever it
// is told another file.
#pragma once

#include <Box.h>

#include <string>
#include <sys/stat.h>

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
	// `path` becomes the current configuration (not copied, as above); the tabs are built again
	// only when it is another file than the one shown, or that file has changed since.
	void Reload(const char* path);

	const BFont* labelFont;
	float labelSize;
	BView* panelView;
	BTabView* tabView = nullptr;
	const char* currentConfig = "";
	// The DefaultAutoStart of the configuration shown: 1 or 0, -1 when it gave none or could
	// not be read.
	int8 defaultAutoStart = -1;

private:
	// What tells a file that changed from the one whose tabs are shown.
	struct Stamp {
		dev_t device = 0;
		ino_t inode = 0;
		off_t size = -1;
		struct timespec modified = {};
		bool operator==(const Stamp& other) const;
	};
	static Stamp _StampOf(const char* path);

	void _AddErrorPage(BRect frame);

	std::string fShownPath;
	Stamp fShownStamp;
};
