#include "MainWindow.h"

#include <AppDir.h>
#include <BindingTable.h>
#include <FunctionExecution.h>
#include <KeyDispatch.h>
#include <MainView.h>
#include <MessageCodes.h>
#include <PopupWindow.h>
#include <Trash.h>

#include <Alert.h>
#include <AppDefs.h>
#include <Application.h>
#include <CheckBox.h>
#include <FilePanel.h>
#include <FindDirectory.h>
#include <Invoker.h>
#include <Messenger.h>
#include <Path.h>
#include <StringView.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every path of a settings file is formed in a buffer of this size, as it always has been: a
// longer one is refused rather than cut to another name.
const size_t kPathBufferSize = 256;

// `format` filled in a buffer of kPathBufferSize; false when the result would not fit.
bool FormPath(char (&buffer)[kPathBufferSize], const char* format, const char* first,
	const char* second = nullptr)
{
	int length = second != nullptr ? snprintf(buffer, sizeof(buffer), format, first, second)
								   : snprintf(buffer, sizeof(buffer), format, first);
	return length >= 0 && (size_t)length < sizeof(buffer);
}

// "Evening" for ".../Settings/Evening.zeps", as the settings list shows it.
std::string SettingName(const std::string& path)
{
	std::string name = path.substr(path.rfind('/') + 1);
	const std::string extension = ".zeps";
	if (name.size() > extension.size()
		&& name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
		name.resize(name.size() - extension.size());
	return name;
}

} // namespace

MainWindow::MainWindow(BRect frame, const char* title, PopupWindow* popup, window_type type,
	uint32 flags, uint32 workspaces)
	: BWindow(frame, title, type, flags, workspaces),
	  popup(popup)
{
	fCommands = std::make_unique<CommandRunner>(this,
		[this](const CommandRunner::Ended& ended) { _CommandEnded(ended); });
	RememberLastKey(nullptr);
	SetPulseRate(250000);
	BPath settings;
	char path[kPathBufferSize];
	// A folder too long for the buffer leaves the program without a startup file, as one that
	// cannot be found does.
	if (find_directory(B_USER_SETTINGS_DIRECTORY, &settings, false) == B_OK
		&& FormPath(path, "%s/ZEP_Startup.settings", settings.Path()))
		startupPath = strdup(path);
}

MainWindow::~MainWindow()
{
	bindings.DeleteAll();
	delete savePanel;
	free(startupPath);
	if (fStatusLog != nullptr)
		fclose(fStatusLog);
}

void MainWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kMsgTeachSwitched:
			if (mainView->TeachMode()) {
				SetTeachModeString("TEACH MODE!");
			} else {
				_SetStatus("Normal mode");
				SaveDefList();
			}
			break;
		case kMsgSaveSettingNamed: {
			entry_ref directory;
			const char* name = nullptr;
			if (message->FindRef("directory", &directory) == B_OK
				&& message->FindString("name", &name) == B_OK)
				SaveSettings(&directory, name);
			break;
		}
		case kMsgAutoLaunch:
			break;
		case kMsgLoadSetting:
		case kMsgSaveSetting:
		case kMsgDeleteSetting: {
			const char* path = mainView->GetCurrentSetting();
			if (path == nullptr || path[0] == '\0')
				break;
			// The list owns `path` and a rescan frees it: take a copy first.
			std::string selected(path);
			if (message->what == kMsgLoadSetting) {
				LoadSettings(selected.c_str());
			} else if (message->what == kMsgSaveSetting) {
				SaveSettings(selected.c_str());
			} else {
				_DeleteSetting(selected);
			}
			break;
		}
		case kMsgDeleteAnswered: {
			const char* path = nullptr;
			if (message->FindString("path", &path) == B_OK && message->GetInt32("which", 0) == 1)
				_DeletedSetting(path, remove(path) == 0);
			break;
		}
		case kMsgSaveSettingAs:
			ShowSaveAsPanel();
			break;
		case kMsgNewSetting:
			bindings.DeleteAll();
			mainView->EnableSaveAs(false);
			SetTeachModeString("All cleared");
			break;
		case kMsgFunctionPressed: {
			void* pointer = nullptr;
			if (message->FindPointer("FunctionPointer", &pointer) != B_OK || pointer == nullptr)
				break;
			FunctionNode* function = static_cast<FunctionNode*>(pointer);
			if (mainView->TeachMode())
				PopupTeachAlert(function);
			else
				ExecFunction(function, mainView->AutoLaunch());
			delete function;
			break;
		}
		case kMsgKeyPressed:
			KeyPressed(message);
			break;
		case kMsgBindKey:
			FunctionTeached(message);
			break;
		case kMsgKeyReleased:
			RememberLastKey(nullptr);
			if (mainView->TeachMode())
				break;
			if (fFailureShown)
				fFailureShown = false;
			else
				_SetStatus("No key is pressed");
			break;
		case kMsgReceiverFound:
			_SetStatus("Ir receiver found!");
			mainView->EnableTechCBox(true);
			break;
		case kMsgReceiverLost:
			_ReceiverLost();
			break;
		case kMsgConfigNotRead: {
			const char* name = nullptr;
			if (message->FindString("name", &name) == B_OK)
				_ShowFailure("Could not read \"" + std::string(name) + "\"");
			break;
		}
		default:
			BWindow::MessageReceived(message);
			break;
	}
}

bool MainWindow::QuitRequested()
{
	SaveDefList();
	be_app->PostMessage(B_QUIT_REQUESTED);
	return true;
}

void MainWindow::PopupTeachAlert(FunctionNode* function)
{
	if (function == nullptr || !popup->Lock())
		return;
	if (!popup->IsHidden())
		popup->Hide();
	if (popup->IsHidden()) {
		popup->SetFunction(function);
		popup->Show();
	}
	popup->Unlock();
}

void MainWindow::_SetStatus(const char* text)
{
	fFailureShown = false;
	mainView->SetStatus(text);
	if (fStatusLog != nullptr) {
		fprintf(fStatusLog, "%s\n", text);
		fflush(fStatusLog);
	}
}

void MainWindow::_DeleteSetting(const std::string& path)
{
	status_t status = MoveToTrash(path.c_str());
	if (status != B_NOT_ALLOWED) {
		_DeletedSetting(path, status == B_OK);
		return;
	}
	// No trash to undo it from: the user decides.
	std::string text = "Delete the setting \"" + SettingName(path) + "\"? It cannot be restored.";
	BAlert* alert = new BAlert("", text.c_str(), "Cancel", "Delete", nullptr, B_WIDTH_AS_USUAL,
		B_WARNING_ALERT);
	alert->SetShortcut(0, B_ESCAPE);
	BMessage* answer = new BMessage(kMsgDeleteAnswered);
	answer->AddString("path", path.c_str());
	alert->Go(new BInvoker(answer, this));
}

void MainWindow::_DeletedSetting(const std::string& path, bool deleted)
{
	mainView->UpdateSettingFilesList();
	std::string name = SettingName(path);
	if (deleted)
		_SetStatus(("Deleted \"" + name + "\"").c_str());
	else
		_ShowFailure("Could not delete \"" + name + "\"");
}

void MainWindow::_ShowFailure(const std::string& text)
{
	fprintf(stderr, "%s\n", text.c_str());
	_SetStatus(text.c_str());
	fFailureShown = true;
}

void MainWindow::_CommandEnded(const CommandRunner::Ended& ended)
{
	std::string failure = CommandEndText(ended);
	if (!failure.empty())
		_ShowFailure(failure);
}

void MainWindow::_ReceiverLost()
{
	// Back to how the program starts: no receiver, so no teaching.
	if (mainView->TeachMode() && mainView->teachCheckBox->LockLooper()) {
		mainView->teachCheckBox->SetValue(B_CONTROL_OFF);
		mainView->teachCheckBox->UnlockLooper();
		SaveDefList();
	}
	mainView->EnableTechCBox(false);
	_ShowFailure("Searching receiver (IRMAN)");
}

void MainWindow::SelectConfig(int32 index)
{
	mainView->SelectConfig(index);
}

void MainWindow::SetMainViewAndLoadDefaults(MainView* view)
{
	mainView = view;
	const char* statusLog = getenv("TOVARIS_STATUS_LOG");
	if (statusLog != nullptr && statusLog[0] != '\0')
		fStatusLog = fopen(statusLog, "a");
	if (fStatusLog != nullptr && mainView->statusView != nullptr) {
		fprintf(fStatusLog, "%s\n", mainView->statusView->Text());
		fflush(fStatusLog);
	}
	LoadDefList();
}

void MainWindow::KeyPressed(BMessage* message)
{
	std::vector<std::string> failures;
	auto execute = [&](const FunctionNode* function, bool autoLaunch) {
		// A held key does not stack up a slow command: its codes wait for no one.
		if (function->repeat && function->kind == FunctionNode::kExecute
			&& fCommands->IsRunning(function))
			return;
		std::string failure = ::ExecFunction(function, autoLaunch, fCommands.get(), function);
		if (!failure.empty())
			failures.push_back(failure);
	};
	std::string status = ::KeyPressed(bindings, lastKey, message, mainView->TeachMode(), execute);
	if (!status.empty())
		_SetStatus(status.c_str());
	for (const std::string& failure : failures)
		_ShowFailure(failure);
}

void MainWindow::FunctionTeached(BMessage* message)
{
	if (!::FunctionTeached(bindings, message, mainView->AutoLaunch()))
		return;
	mainView->EnableSaveAs(true);
	SetTeachModeString("TEACH MODE!");
}

void MainWindow::RememberLastKey(const uchar* code)
{
	::RememberLastKey(lastKey, code);
}

bool MainWindow::IsLastKey(const uchar* code)
{
	return ::IsLastKey(lastKey, code);
}

void MainWindow::SetTeachModeString(const char* text)
{
	_SetStatus(TeachModeText(text, bindings.HowMany()).c_str());
}

void MainWindow::ExecFunction(FunctionNode* function, bool autoLaunch)
{
	std::string failure = ::ExecFunction(function, autoLaunch, fCommands.get(), nullptr);
	if (!failure.empty())
		_ShowFailure(failure);
}

void MainWindow::Launch(const char* signature)
{
	std::string failure = LaunchUnlessRunning(signature);
	if (!failure.empty())
		_ShowFailure(failure);
}

bool MainWindow::Save(BFile* file) const
{
	return SaveBindingTable(file, bindings);
}

bool MainWindow::Load(BFile* file)
{
	bool result = LoadBindingTable(file, &bindings);
	mainView->EnableSaveAs(bindings.First() != nullptr);
	return result;
}

bool MainWindow::SaveDefList() const
{
	if (startupPath == nullptr)
		return false;
	return WriteStartupFile(startupPath, bindings, IsMinimized()) == B_OK;
}

bool MainWindow::LoadDefList()
{
	bindings.DeleteAll();
	uint8 minimized = 0;
	bool result = false;
	BFile file;
	if (startupPath != nullptr && file.SetTo(startupPath, B_READ_ONLY) == B_OK) {
		// What could be read is kept, and the byte after it is taken whatever came before.
		result = Load(&file);
		if (!LoadMinimizedByte(&file, &minimized))
			result = false;
	}
	Minimize(minimized != 0);
	return result;
}

void MainWindow::SaveSettings(const char* path)
{
	bool saved = strlen(path) < kPathBufferSize && WriteSettingsFile(path, bindings) == B_OK;
	SetTeachModeString(saved ? "Saved" : "Could not save");
}

void MainWindow::SaveSettings(entry_ref* directory, const char* name)
{
	BEntry entry(directory, false);
	BPath folder;
	char path[kPathBufferSize];
	if (entry.GetPath(&folder) == B_OK && FormPath(path, "%s/%s.zeps", folder.Path(), name))
		SaveSettings(path);
	else
		SetTeachModeString("Could not save");
	mainView->UpdateSettingFilesList();
}

void MainWindow::LoadSettings(const char* path)
{
	// Into a table of its own, so that a file that fails leaves the current bindings alone.
	KvList<ConnectionNode> loaded;
	BFile file;
	if (file.SetTo(path, B_READ_ONLY) != B_OK || !LoadBindingTable(&file, &loaded)) {
		SetTeachModeString("Could not load");
		return;
	}
	bindings.DeleteAll();
	while (ConnectionNode* binding = loaded.First()) {
		binding->Remove();
		bindings.AddTail(binding);
	}
	mainView->EnableSaveAs(bindings.First() != nullptr);
	SetTeachModeString("Loaded");
}

void MainWindow::ShowSaveAsPanel()
{
	std::string directory = AppFolder("Settings");
	InitFilePanels();
	savePanel->SetPanelDirectory(directory.c_str());
	savePanel->Show();
}

void MainWindow::InitFilePanels()
{
	if (savePanel != nullptr)
		return;
	BMessenger target(this);
	BMessage message(kMsgSaveSettingNamed);
	savePanel = new BFilePanel(B_SAVE_PANEL, &target, nullptr, 0, false, &message, nullptr, false,
		true);
	if (savePanel->Window()->Lock()) {
		savePanel->Window()->SetTitle("Save current setting");
		savePanel->Window()->Unlock();
	}
	savePanel->SetSaveText("Untitled");
}
