// The save panel's window: the folder's entries (folders first), a parent-folder button, the name
// field, "Save" and "Cancel", and a note line for what went wrong. Everything here runs on the
// window's thread or with the window locked.
#pragma once

#include <Message.h>
#include <Messenger.h>
#include <Window.h>

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

class BButton;
class BListView;
class BStringItem;
class BStringView;
class BTextControl;

namespace BPrivate {

class FilePanelWindow : public BWindow {
public:
	struct Row {
		std::string name;
		bool folder = false;
	};

	FilePanelWindow(bool modal);
	~FilePanelWindow() override;

	void DispatchMessage(BMessage* message, BHandler* handler) override;
	void MessageReceived(BMessage* message) override;

	void SetTarget(const BMessenger& target) { fTarget = target; }
	// Copied; null gives B_SAVE_REQUESTED.
	void SetMessage(const BMessage* message);
	void SetHideWhenDone(bool hide) { fHideWhenDone = hide; }
	bool HidesWhenDone() const { return fHideWhenDone; }
	void SetAsksBeforeReplacing(bool ask) { fAsksBeforeReplacing = ask; }
	bool AsksBeforeReplacing() const { return fAsksBeforeReplacing; }

	// Shows the folder (made absolute, links resolved where it exists) and reads it.
	void SetFolder(const char* path);
	const std::string& Folder() const { return fFolder; }
	void SetSaveText(const char* text);
	// Reads the folder again, then shows the window with the name field focused and all of its
	// text selected, so typing replaces it.
	void ShowPanel();
	void HidePanel();
	// Reads the folder again if it changed on disk (or went away) since it was read.
	void CheckFolder();

	// For the kit's tests and tools.
	const std::vector<Row>& Rows() const { return fRows; }
	BListView* List() const { return fList; }
	BTextControl* NameControl() const { return fName; }
	BButton* SaveButton() const { return fSave; }
	BButton* CancelButton() const { return fCancel; }
	BButton* ParentButton() const { return fParent; }
	const char* Note() const;
	// The replace question while it is open; an invalid messenger otherwise.
	BMessenger Question() const { return fAlert; }

private:
	struct Stamp {
		bool exists = false;
		dev_t device = 0;
		ino_t node = 0;
		struct timespec modified = {};
		struct timespec changed = {};

		bool operator==(const Stamp& other) const;
	};

	void _Layout();
	void _Read();
	static Stamp _StampOf(const std::string& path);
	void _Enter(const std::string& path);
	void _Invoked(int32 index);
	void _Selected(int32 index);
	void _Save();
	void _Deliver(const std::string& folder, const std::string& name);
	void _Replace(int32 which);
	void _SetNote(const std::string& note);
	void _FocusName();

	BListView* fList = nullptr;
	BStringView* fPath = nullptr;
	BStringView* fNote = nullptr;
	BTextControl* fName = nullptr;
	BButton* fParent = nullptr;
	BButton* fSave = nullptr;
	BButton* fCancel = nullptr;

	std::string fFolder;
	Stamp fStamp;
	std::vector<Row> fRows;
	// The list's rows, one for each of fRows; the list does not own them.
	std::vector<std::unique_ptr<BStringItem>> fItems;
	BMessenger fTarget;
	BMessage fMessage{B_SAVE_REQUESTED};
	bool fHideWhenDone = true;
	bool fAsksBeforeReplacing = true;
	// The replace question, while it is open, and what its "Replace" saves.
	BMessenger fAlert;
	std::string fPendingFolder;
	std::string fPendingName;
};

} // namespace BPrivate
