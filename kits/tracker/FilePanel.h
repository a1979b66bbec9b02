// The panel that asks where to save, as on the platform: a window listing a folder, a name field,
// "Save" and "Cancel". Saving sends the panel's message to its target with the folder as the
// entry_ref "directory" and the typed name as the string "name". Only the save mode is made.
#pragma once

#include <Entry.h>
#include <Messenger.h>

class BMessage;
class BWindow;

namespace BPrivate {
class FilePanelWindow;
}

enum file_panel_mode {
	B_OPEN_PANEL,
	B_SAVE_PANEL,
};

enum file_panel_button {
	B_CANCEL_BUTTON,
	B_DEFAULT_BUTTON,
};

// Decides which entries a panel lists; the save panel lists every entry, so none is ever asked.
class BRefFilter;

class BFilePanel {
public:
	// `target` and `message` are copied: the caller keeps its own. Without a target the answer
	// goes to be_app_messenger; without a message it is a B_SAVE_REQUESTED. Without a folder the
	// panel shows the working folder. The node flavours, multiple selection and the filter
	// concern the open mode and are ignored. A modal panel keeps the application's other windows
	// behind it. With `hideWhenDone` false the panel stays after a save.
	BFilePanel(file_panel_mode mode = B_OPEN_PANEL, BMessenger* target = nullptr,
		const entry_ref* directory = nullptr, uint32 nodeFlavors = 0,
		bool allowMultipleSelection = true, BMessage* message = nullptr,
		BRefFilter* filter = nullptr, bool modal = false, bool hideWhenDone = true);
	// Closes the window, unless the application's quit closed it already.
	virtual ~BFilePanel();

	void Show();
	void Hide();
	bool IsShowing() const;

	// The panel's window, owned by the panel; for its title and the like. Lock it to use it.
	BWindow* Window() const;
	file_panel_mode PanelMode() const { return fMode; }

	void SetTarget(BMessenger target);
	// Copied; null restores the default B_SAVE_REQUESTED.
	void SetMessage(BMessage* message);
	// A folder that cannot be read is shown empty, with a note that says so.
	void SetPanelDirectory(const char* directory);
	void SetPanelDirectory(const entry_ref* directory);
	void GetPanelDirectory(entry_ref* ref) const;
	void SetSaveText(const char* text);
	void SetHideWhenDone(bool hideWhenDone);
	bool HidesWhenDone() const;
	// Not on the platform, whose panel always asks before a name that exists is saved over: a
	// target that writes another file than the name typed (one with an extension added) asks
	// about that file itself, so the panel must not ask about the other one. On by default.
	void SetAsksBeforeReplacing(bool ask);
	bool AsksBeforeReplacing() const;

private:
	BFilePanel(const BFilePanel&) = delete;
	BFilePanel& operator=(const BFilePanel&) = delete;

	// The window, locked, or null when it is gone. Unlock it after use.
	BPrivate::FilePanelWindow* _LockWindow() const;

	file_panel_mode fMode;
	BPrivate::FilePanelWindow* fWindow = nullptr;
	// Tells whether the window still exists: the application's quit may have closed it.
	BMessenger fWindowMessenger;
};
