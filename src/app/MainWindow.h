// The main window and the program's controller: every event ends up in its queue (keys and the
// receiver's answer relayed by the teach popup, teach results, the main view's check boxes and
// buttons, the function buttons, the save panel). It keeps the binding table and the settings
// files, and decides what each event means in normal and in teach mode.
#pragma once

#include <CommandRunner.h>
#include <ConnectionNode.h>
#include <FunctionNode.h>
#include <KvList.h>

#include <Entry.h>
#include <File.h>
#include <Window.h>

#include <cstdio>
#include <memory>
#include <string>

class BFilePanel;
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
	bool LoadDefList();
	void SaveSettings(const char* path);
	void SaveSettings(entry_ref* directory, const char* name);
	void LoadSettings(const char* path);
	void ShowSaveAsPanel();
	void InitFilePanels();

	// Owned; null when the user settings folder is not known or its path is too long.
	char* startupPath = nullptr;
	MainView* mainView = nullptr;
	PopupWindow* popup = nullptr;
	BFilePanel* savePanel = nullptr;
	uchar lastKey[ConnectionNode::kFingerPrintSize] = {};
	KvList<ConnectionNode> bindings;

private:
	// Every status text goes through here. With TOVARIS_STATUS_LOG naming a file, each is also
	// appended to it as a line, for the whole-program tests: the status line is otherwise only
	// pixels on the screen.
	void _SetStatus(const char* text);
	// A failure the user should hear of: shown in the status line in place of the release text
	// that would come next (so it stays until the next event's own text), and on standard error.
	void _ShowFailure(const std::string& text);
	void _CommandEnded(const CommandRunner::Ended& ended);
	// Moves the setting file at `path` to the trash, or asks before removing it where there is
	// none; the list is rescanned and the status says what came of it.
	void _DeleteSetting(const std::string& path);
	void _DeletedSetting(const std::string& path, bool deleted);
	void _ReceiverLost();

	FILE* fStatusLog = nullptr;
	// The commands of Execute functions that still run.
	std::unique_ptr<CommandRunner> fCommands;
	// A failure is in the status line, and the next release text leaves it there.
	bool fFailureShown = false;
};
