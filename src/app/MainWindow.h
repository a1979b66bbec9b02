// The main window and the program's controller: every event ends up in its queue (keys and the
// receiver's answer relayed by the teach popup, teach results, the main view's check boxes and
// buttons, the function buttons, the save panel). It keeps the binding table and the settings
// files, and decides what each event means in normal and in teach mode.
#pragma once

#include <CommandRunner.h>
#include <ConnectionNode.h>
#include <FunctionNode.h>
#include <KvList.h>

#include <BindingsWindow.h>
#include <ConfigurationCatalog.h>
#include <FolderWatch.h>

#include <Entry.h>
#include <File.h>
#include <Messenger.h>
#include <Window.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace dispatch {
class FunctionReplies;
}

class BFilePanel;
class FailureNotifier;
class MainView;
class PopupWindow;

class MainWindow : public BWindow {
public:
	// `popup` is not owned.
	MainWindow(BRect frame, const char* title, PopupWindow* popup, window_type type, uint32 flags,
		uint32 workspaces);
	// Deletes every binding, each with its function copy.
	~MainWindow() override;
	void MessageReceived(BMessage* message) override;
	// Writes the startup file and asks the application to quit: closing this window ends it.
	bool QuitRequested() override;

	// Shows the teach popup for `function` (the popup takes its own copy); a popup already open
	// starts over for it.
	void PopupTeachAlert(FunctionNode* function);
	void SelectConfig(int32 index);
	// Start-up: `view` (a child of this window) becomes the main view, then the startup file is
	// read into the table.
	void SetMainViewAndLoadDefaults(MainView* view);

	// Key dispatch and teaching.
	void KeyPressed(BMessage* message);
	void FunctionTeached(BMessage* message);
	void RememberLastKey(const uchar* code);
	bool IsLastKey(const uchar* code);
	void SetTeachModeString(const char* text);

	// Function execution; the caller keeps `function`. A command line is started and not waited
	// for; what fails is shown in the status line and on standard error.
	void ExecFunction(FunctionNode* function, bool autoLaunch);
	void Launch(const char* signature);

	// Settings files. Save and Load work on an open file; Load appends to the table.
	bool Save(BFile* file) const;
	bool Load(BFile* file);
	bool SaveDefList() const;
	// SaveDefList as the window goes: a failure is told on standard error and in the status
	// line, drawn at once.
	bool SaveDefListBeforeQuit();
	bool LoadDefList();
	void SaveSettings(const char* path);
	void SaveSettings(entry_ref* directory, const char* name);
	void LoadSettings(const char* path);
	void ShowSaveAsPanel();
	void InitFilePanels();
	// The open alert asking whether to replace an existing setting; invalid when none is open.
	BMessenger ReplaceQuestion() const { return fReplaceAlert; }
	// The open alert asking whether to clear every binding; invalid when none is open.
	BMessenger ClearQuestion() const { return fClearAlert; }

	// The bindings window while it is open; for tests.
	const BMessenger& BindingsWindowMessenger() const { return fBindingsWindow; }

	// Owned; null when the user settings folder is not known or its path is too long.
	char* startupPath = nullptr;
	MainView* mainView = nullptr;
	PopupWindow* popup = nullptr;
	BFilePanel* savePanel = nullptr;
	uchar lastKey[ConnectionNode::kFingerPrintSize] = {};
	KvList<ConnectionNode> bindings;

protected:
	// The loop also serves the notifications' bus connection.
	void BeforeWait() override;

private:
	// Every status text goes through here. With TOVARIS_STATUS_LOG naming a file, each is also
	// appended to it as a line, for the whole-program tests: the status line is otherwise only
	// pixels on the screen.
	void _SetStatus(const char* text);
	// Save as onto an existing setting: asks, naming `fileName` (the leaf of the file that would
	// be written), before `answer` (the save panel's message) is carried out.
	void _AskBeforeReplacing(const BMessage* answer, const char* fileName);
	// New with bindings in the table: "Clear all N bindings?" first.
	void _AskBeforeClearing();
	void _ClearBindings();

	// The bindings window: opened (or brought to the front), told of every change of the table
	// and of every key, and asked by it to remove or run bindings.
	void _ShowBindings();
	void _BindingsChanged();
	// The table is sent in pieces, one per turn of this window's loop, so that keys are not
	// kept waiting behind a large one; a change meanwhile starts it over.
	void _SendBindings();
	void _SendBindingsPiece();
	// Changes sent as such: the binding added at the end of the table, and the bindings that
	// were at `indexes` (ascending).
	void _BindingAdded();
	void _BindingsRemoved(const std::vector<int32>& indexes);
	BindingRow _RowOf(const ConnectionNode* binding) const;
	void _RemoveBindings(const BMessage* request);
	void _RunBindings(const BMessage* request);
	// Update requests wait while the catalogue is read in turns, as for sending the table.
	void _StepUpdate();
	// With the catalogue whole.
	void _UpdateBindings(const BMessage* request);
	// The configurations that the bindings window compares with changed on disk.
	void _CatalogueChanged();
	// Watches the user's folders and the application folder's, creating the user's.
	void _WatchFolders();
	// Where Save as puts a new setting: the application folder's Settings while it takes new
	// files, else the user's own.
	std::string _NewSettingsFolder() const;
	// The bindings at the "index" fields of a request about the table as it is; none when the
	// table has changed since the request's generation.
	std::vector<ConnectionNode*> _RequestedBindings(const BMessage* request);

	// A failure the user should hear of: shown in the status line in place of the release text
	// that would come next (so it stays until the next event's own text), and on standard error.
	void _ShowFailure(const std::string& text);
	// The function `title` failed: shown as any failure, and told as a desktop notification
	// while this window is minimized, hidden or not active.
	void _FunctionFailed(const std::string& title, const std::string& text);
	void _CommandEnded(const CommandRunner::Ended& ended);
	// A target refused a function's message.
	void _ReplyFailed(const std::string& title, const std::string& text);
	// Moves the setting file at `path` to the trash, or asks before removing it where there is
	// none; the list is rescanned and the status says what came of it.
	void _DeleteSetting(const std::string& path);
	void _DeletedSetting(const std::string& path, bool deleted);
	void _ReceiverLost();

	FILE* fStatusLog = nullptr;
	BMessenger fBindingsWindow;
	// Counts the changes of the table, so that the bindings window's requests about an older
	// table are ignored.
	int32 fBindingsGeneration = 0;
	// The table index of the next row to send to the bindings window; -1 when all are sent.
	int32 fNextRowToSend = -1;
	// The catalogue has been read for the table being sent.
	bool fCatalogRead = false;
	// Counts the sendings of the whole table.
	int32 fSending = 0;
	ConfigurationCatalog fCatalog;
	// The Update requests that wait for the catalogue.
	std::vector<BMessage> fUpdateRequests;
	std::unique_ptr<FolderWatch> fWatch;
	// The alert that asks before a setting is replaced, while it is open.
	BMessenger fReplaceAlert;
	// The alert that asks before New clears the table, while it is open.
	BMessenger fClearAlert;

	// The commands of Execute functions that still run.
	std::unique_ptr<CommandRunner> fCommands;
	// The answers that the messages of functions are due.
	std::unique_ptr<dispatch::FunctionReplies> fReplies;
	// The refusals told while the key is held.
	std::set<std::string> fHeldKeyFailures;
	// A failure is in the status line, and the next release text leaves it there.
	bool fFailureShown = false;
	// No receiver: the status line shows what the search sees.
	bool fSearching = true;
	// What the search last reported since the receiver was last found; "" for nothing yet.
	std::string fSearchText;
	// Null when the user turned notifications off.
	std::unique_ptr<FailureNotifier> fNotifier;
};
