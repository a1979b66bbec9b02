#include "MainWindow.h"

#include "FailureNotifier.h"
#include "ProgramSettings.h"

#include <AppDir.h>
#include <BindingTable.h>
#include <BindingsWindow.h>
#include <FingerPrint.h>
#include <FunctionExecution.h>
#include <FunctionReplies.h>
#include <KeyDispatch.h>
#include <KeyNames.h>
#include <MainView.h>
#include <MessageCodes.h>
#include <PopupWindow.h>
#include <Trash.h>

#include <Alert.h>
#include <AppDefs.h>
#include <Application.h>
#include <CheckBox.h>
#include <Errors.h>
#include <FilePanel.h>
#include <FindDirectory.h>
#include <Invoker.h>
#include <Messenger.h>
#include <Path.h>
#include <RegularFile.h>
#include <StringView.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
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

// The alert's answer to "Replace it?": the save panel's message again, with the alert's "which".
const uint32 kMsgReplaceAnswered = 'RplA';
// To itself: the next piece of the table for the bindings window; int32 "sending", which
// sending of the table it belongs to.
const uint32 kMsgSendBindingsPiece = 'BndP';
// A piece takes a few milliseconds to make, send and show.
const int32 kRowsPerPiece = 500;
// Bytes of configurations read for the catalogue in one turn (or one file, however large): about
// 20 ms for a file dense with functions.
const off_t kCatalogueBytesPerTurn = 1 << 20;
// To itself: the next turn of reading the catalogue for the Update requests waiting.
const uint32 kMsgUpdateStep = 'UpdS';
const int32 kReplaceButton = 1;
// The alert's answer to "Clear all N bindings?".
const uint32 kMsgClearAnswered = 'ClrA';
const int32 kClearButton = 1;

// The settings file that a name typed in the save panel stands for: ".zeps" is always added.
bool SettingPath(char (&path)[kPathBufferSize], entry_ref* directory, const char* name)
{
	BEntry entry(directory, false);
	BPath folder;
	return entry.GetPath(&folder) == B_OK && FormPath(path, "%s/%s.zeps", folder.Path(), name);
}

// ".../Settings" for ".../Settings/Evening.zeps"; "." for a bare name.
std::string FolderOf(const std::string& path)
{
	size_t slash = path.rfind('/');
	return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string SettingLeaf(const std::string& path)
{
	return path.substr(path.rfind('/') + 1);
}

// "Evening" for ".../Settings/Evening.zeps", as the settings list shows it.
std::string SettingName(const std::string& path)
{
	std::string name = SettingLeaf(path);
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
	fReplies = std::make_unique<dispatch::FunctionReplies>(this,
		[this](const std::string& title, const std::string& text) { _ReplyFailed(title, text); });
	if (NotificationsEnabled())
		fNotifier = std::make_unique<FailureNotifier>(this);
	RememberLastKey(nullptr);
	SetPulseRate(250000);
	AddShortcut('B', B_COMMAND_KEY, new BMessage(kMsgShowBindings));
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
	// Its answer would have no window to go to.
	if (fReplaceAlert.IsValid())
		fReplaceAlert.SendMessage(B_QUIT_REQUESTED);
	if (fClearAlert.IsValid())
		fClearAlert.SendMessage(B_QUIT_REQUESTED);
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
		case kMsgSaveSettingNamed:
		case kMsgReplaceAnswered: {
			entry_ref directory;
			const char* name = nullptr;
			if (message->FindRef("directory", &directory) != B_OK
				|| message->FindString("name", &name) != B_OK)
				break;
			if (message->what == kMsgReplaceAnswered) {
				fReplaceAlert = BMessenger();
				if (message->GetInt32("which", -1) == kReplaceButton)
					SaveSettings(&directory, name);
				break;
			}
			// A "/" would put the file in another folder, out of the list, if one is there.
			if (strchr(name, '/') != nullptr) {
				_ShowFailure(
					"Could not save \"" + std::string(name) + "\": a name cannot contain \"/\"");
				break;
			}
			// The file written has ".zeps" added to the name typed: the question is about it.
			char path[kPathBufferSize];
			struct stat info;
			if (SettingPath(path, &directory, name) && lstat(path, &info) == 0)
				_AskBeforeReplacing(message, strrchr(path, '/') + 1);
			else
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
			// One click must not lose every binding: with any, the user is asked first.
			if (bindings.First() == nullptr)
				_ClearBindings();
			else
				_AskBeforeClearing();
			break;
		case kMsgClearAnswered:
			fClearAlert = BMessenger();
			if (message->GetInt32("which", -1) == kClearButton)
				_ClearBindings();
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
			fHeldKeyFailures.clear();
			if (mainView->TeachMode())
				break;
			if (fFailureShown)
				fFailureShown = false;
			else
				_SetStatus("No key is pressed");
			break;
		case kMsgReceiverFound:
			fSearching = false;
			fSearchText.clear();
			_SetStatus("Ir receiver found!");
			mainView->EnableTechCBox(true);
			break;
		case kMsgReceiverSearching: {
			const char* text = nullptr;
			if (message->FindString("status", &text) != B_OK)
				break;
			// Kept for a loss that is still on its way through the popup.
			fSearchText = text;
			if (fSearching && fSearchText != mainView->statusView->Text())
				_ShowFailure(fSearchText);
			break;
		}
		case kMsgShowBindings:
			_ShowBindings();
			break;
		case kMsgSendBindingsPiece:
			// Only the latest sending goes on: one started over leaves its old steps behind.
			if (message->GetInt32("sending", -1) == fSending)
				_SendBindingsPiece();
			break;
		case kMsgRemoveBindings:
			_RemoveBindings(message);
			break;
		case kMsgRunBindings:
			_RunBindings(message);
			break;
		case kMsgUpdateBindings:
			fUpdateRequests.push_back(*message);
			// Else a step is on its way already.
			if (fUpdateRequests.size() == 1)
				_StepUpdate();
			break;
		case kMsgUpdateStep:
			_StepUpdate();
			break;
		case B_SILENT_RELAUNCH:
			// The program was started again: the user is looking for this window.
			Minimize(false);
			if (IsHidden())
				Show();
			Activate();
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
	SaveDefListBeforeQuit();
	be_app->PostMessage(B_QUIT_REQUESTED);
	return true;
}

bool MainWindow::SaveDefListBeforeQuit()
{
	if (startupPath == nullptr)
		return false;
	status_t status = WriteStartupFile(startupPath, bindings, IsMinimized());
	if (status == B_OK)
		return true;
	// The file keeps the bindings of its last save; the user should know those are what the
	// next start brings back.
	_ShowFailure("Could not save the bindings to " + std::string(startupPath) + " ("
		+ strerror_status(status) + ")");
	UpdateIfNeeded();
	return false;
}

void MainWindow::PopupTeachAlert(FunctionNode* function)
{
	if (function == nullptr || !popup->Lock())
		return;
	if (!popup->IsHidden())
		popup->Hide();
	if (popup->IsHidden()) {
		std::vector<BoundKey> bound;
		for (const ConnectionNode* binding = bindings.First(); binding != nullptr;
			 binding = binding->Next()) {
			BoundKey key;
			memcpy(key.key.data(), binding->fingerPrint, key.key.size());
			if (binding->function != nullptr) {
				key.title = binding->function->title != nullptr ? binding->function->title : "";
				key.sameFunction = SameFunction(*binding->function, *function);
			}
			bound.push_back(std::move(key));
		}
		popup->SetBoundKeys(std::move(bound));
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
	std::string folder = FolderOf(path);
	if (folder != UserFolder("Settings") && access(folder.c_str(), W_OK) != 0) {
		_ShowFailure("Cannot delete \"" + SettingName(path) + "\": it came with the program");
		return;
	}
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

void MainWindow::_FunctionFailed(const std::string& title, const std::string& text)
{
	_ShowFailure(text);
	if (fNotifier != nullptr && (IsMinimized() || IsHidden() || !IsActive()))
		fNotifier->Notify(title, text);
}

void MainWindow::_ReplyFailed(const std::string& title, const std::string& text)
{
	// Every code of a held key sends again: its refusal is told once.
	const uchar noKey[ConnectionNode::kFingerPrintSize] = {};
	if (!dispatch::IsLastKey(lastKey, noKey) && !fHeldKeyFailures.insert(text).second)
		return;
	_FunctionFailed(title, text);
}

void MainWindow::_CommandEnded(const CommandRunner::Ended& ended)
{
	std::string failure = dispatch::CommandEndText(ended);
	if (!failure.empty())
		_FunctionFailed(ended.title, failure);
}

void MainWindow::BeforeWait()
{
	BWindow::BeforeWait();
	if (fNotifier != nullptr)
		fNotifier->BeforeWait();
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
	fSearching = true;
	_ShowFailure(fSearchText.empty() ? "Searching receiver (IRMAN)" : fSearchText);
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
		fStatusLog = fopen(statusLog, "ae");
	if (fStatusLog != nullptr && mainView->statusView != nullptr) {
		fprintf(fStatusLog, "%s\n", mainView->statusView->Text());
		fflush(fStatusLog);
	}
	LoadDefList();
	_WatchFolders();
}

void MainWindow::_WatchFolders()
{
	enum { kConfigurations, kSettings };
	fWatch = std::make_unique<FolderWatch>(this, [this](int32 group) {
		if (group == kConfigurations) {
			mainView->ConfigurationsChanged();
			_CatalogueChanged();
		} else {
			mainView->SettingsChanged();
		}
	});
	// Made at the first start, so that there is a place to put one's own files; the lists
	// read the new folders at once.
	bool made = false;
	for (const char* leaf : {"Configurations", "Settings"}) {
		struct stat info;
		std::string folder = UserFolder(leaf);
		if (!folder.empty() && stat(folder.c_str(), &info) != 0 && !MakeUserFolder(leaf).empty())
			made = true;
	}
	if (made) {
		mainView->ConfigurationsChanged();
		mainView->SettingsChanged();
	}
	for (int32 group : {kConfigurations, kSettings}) {
		for (const std::string& folder :
			ListedFolders(group == kConfigurations ? "Configurations" : "Settings"))
			fWatch->Watch(folder, group);
	}
}

void MainWindow::_CatalogueChanged()
{
	if (fBindingsWindow.IsValid())
		_SendBindings();
}

void MainWindow::KeyPressed(BMessage* message)
{
	std::vector<std::pair<std::string, std::string>> failures;
	auto execute = [&](const FunctionNode* function, bool autoLaunch) {
		// A held key does not stack up a slow command: its codes wait for no one.
		if (function->repeat && function->kind == FunctionNode::kExecute
			&& fCommands->IsRunning(function))
			return;
		std::string failure = dispatch::ExecFunction(function, autoLaunch, fCommands.get(),
			function, fReplies.get());
		if (!failure.empty())
			failures.emplace_back(function->title != nullptr ? function->title : "", failure);
	};
	std::string status = dispatch::KeyPressed(bindings, lastKey, message, mainView->TeachMode(),
		execute);
	const uchar* code = FindFingerPrint(message);
	// The receiver's name of the key, where it gave one.
	std::string name = code != nullptr ? KeyNameOf(code) : std::string();
	if (!status.empty() && !name.empty() && status == dispatch::KeyStatusText(code))
		status += " (" + name + ")";
	if (!status.empty())
		_SetStatus(status.c_str());
	for (const auto& [title, failure] : failures)
		_FunctionFailed(title, failure);
	if (code != nullptr && fBindingsWindow.IsValid()) {
		BMessage key(kMsgBindingsKey);
		AddFingerPrint(&key, code);
		fBindingsWindow.SendMessage(&key);
	}
}

void MainWindow::FunctionTeached(BMessage* message)
{
	if (!dispatch::FunctionTeached(bindings, message, mainView->AutoLaunch()))
		return;
	_BindingAdded();
	mainView->EnableSaveAs(true);
	SetTeachModeString("TEACH MODE!");
}

void MainWindow::RememberLastKey(const uchar* code)
{
	dispatch::RememberLastKey(lastKey, code);
}

bool MainWindow::IsLastKey(const uchar* code)
{
	return dispatch::IsLastKey(lastKey, code);
}

void MainWindow::SetTeachModeString(const char* text)
{
	_SetStatus(dispatch::TeachModeText(text, bindings.HowMany()).c_str());
}

void MainWindow::ExecFunction(FunctionNode* function, bool autoLaunch)
{
	std::string failure = dispatch::ExecFunction(function, autoLaunch, fCommands.get(), nullptr,
		fReplies.get());
	if (!failure.empty())
		_FunctionFailed(function->title != nullptr ? function->title : "", failure);
}

void MainWindow::Launch(const char* signature)
{
	std::string failure = dispatch::LaunchUnlessRunning(signature);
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
	_BindingsChanged();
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
	_BindingsChanged();
	uint8 minimized = 0;
	bool result = false;
	BFile file;
	status_t status = startupPath != nullptr ? OpenBindingsFile(startupPath, &file)
											 : B_ENTRY_NOT_FOUND;
	if (status == B_OK) {
		// What could be read is kept, and the byte after it is taken whatever came before.
		result = Load(&file);
		if (!LoadMinimizedByte(&file, &minimized))
			result = false;
	} else if (status != B_ENTRY_NOT_FOUND) {
		// A first start has no startup file; anything else in its place is worth a word.
		fprintf(stderr, "tovaris: cannot read the startup file %s: %s; starting without bindings\n",
			startupPath, strerror_reading(status));
	}
	Minimize(minimized != 0);
	return result;
}

void MainWindow::SaveSettings(const char* path)
{
	status_t status = strlen(path) < kPathBufferSize ? WriteSettingsFile(path, bindings)
													 : B_NAME_TOO_LONG;
	std::string folder = FolderOf(path);
	if ((status == B_PERMISSION_DENIED || status == B_READ_ONLY_DEVICE)
		&& folder != UserFolder("Settings")) {
		// A setting that came with the program: the user's changes go to a copy of their own,
		// which the list shows in its place from now on.
		std::string own = MakeUserFolder("Settings");
		char copy[kPathBufferSize];
		if (!own.empty() && FormPath(copy, "%s/%s", own.c_str(), SettingLeaf(path).c_str()))
			status = WriteSettingsFile(copy, bindings);
		if (status == B_OK)
			mainView->SettingsChanged();
	}
	SetTeachModeString(status == B_OK ? "Saved" : "Could not save");
}

void MainWindow::SaveSettings(entry_ref* directory, const char* name)
{
	char path[kPathBufferSize];
	if (SettingPath(path, directory, name))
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
	if (OpenBindingsFile(path, &file) != B_OK || !LoadBindingTable(&file, &loaded)) {
		SetTeachModeString("Could not load");
		return;
	}
	bindings.DeleteAll();
	while (ConnectionNode* binding = loaded.First()) {
		binding->Remove();
		bindings.AddTail(binding);
	}
	_BindingsChanged();
	mainView->EnableSaveAs(bindings.First() != nullptr);
	SetTeachModeString("Loaded");
}

void MainWindow::_AskBeforeReplacing(const BMessage* answer, const char* fileName)
{
	// One question at a time: a second answer of the panel meanwhile is dropped.
	if (fReplaceAlert.IsValid())
		return;
	std::string question = "\"" + std::string(fileName) + "\" already exists. Replace it?";
	auto* alert = new BAlert("Replace", question.c_str(), "Cancel", "Replace", nullptr,
		B_WIDTH_AS_USUAL, B_WARNING_ALERT);
	alert->SetShortcut(0, B_ESCAPE);
	BMessage* replace = new BMessage(*answer);
	replace->what = kMsgReplaceAnswered;
	fReplaceAlert = BMessenger(alert);
	alert->Go(new BInvoker(replace, this));
}

void MainWindow::_AskBeforeClearing()
{
	if (fClearAlert.IsValid())
		return;
	int32 count = bindings.HowMany();
	std::string question = "Clear all " + std::to_string(count)
		+ (count == 1 ? " binding?" : " bindings?");
	auto* alert = new BAlert("Clear", question.c_str(), "Cancel", "Clear", nullptr,
		B_WIDTH_AS_USUAL, B_WARNING_ALERT);
	alert->SetShortcut(0, B_ESCAPE);
	fClearAlert = BMessenger(alert);
	alert->Go(new BInvoker(new BMessage(kMsgClearAnswered), this));
}

void MainWindow::_ClearBindings()
{
	bindings.DeleteAll();
	_BindingsChanged();
	mainView->EnableSaveAs(false);
	SetTeachModeString("All cleared");
}

void MainWindow::ShowSaveAsPanel()
{
	std::string directory = _NewSettingsFolder();
	InitFilePanels();
	savePanel->SetPanelDirectory(directory.c_str());
	savePanel->Show();
}

std::string MainWindow::_NewSettingsFolder() const
{
	std::string shipped = AppFolder("Settings");
	if (access(shipped.c_str(), W_OK) == 0)
		return shipped;
	std::string own = MakeUserFolder("Settings");
	return own.empty() ? shipped : own;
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
	// The file written is the name typed with ".zeps" added: the question, when there is one,
	// is about that file, and is asked here.
	savePanel->SetAsksBeforeReplacing(false);
}

void MainWindow::_ShowBindings()
{
	if (fBindingsWindow.IsValid()) {
		fBindingsWindow.SendMessage(kMsgShowBindings);
		return;
	}
	BRect frame = Frame();
	auto* window = new BindingsWindow(
		BRect(frame.left + 40, frame.top + 40, frame.left + 680, frame.top + 360),
		BMessenger(this));
	fBindingsWindow = BMessenger(window);
	_SendBindings();
	window->Show();
}

void MainWindow::_BindingsChanged()
{
	fBindingsGeneration++;
	if (fBindingsWindow.IsValid())
		_SendBindings();
}

BindingRow MainWindow::_RowOf(const ConnectionNode* binding) const
{
	BindingRow row;
	memcpy(row.key, binding->fingerPrint, sizeof(row.key));
	row.keyName = KeyNameOf(binding->fingerPrint);
	if (binding->function != nullptr) {
		row.title = binding->function->title != nullptr ? binding->function->title : "";
		ConfigurationCatalog::Origin origin = fCatalog.OriginOf(binding->function);
		row.configuration = origin.configuration;
		row.changed = origin.changed;
		row.kind = FunctionKindName(binding->function);
	}
	row.autoLaunch = binding->autoLaunch != 0;
	return row;
}

void MainWindow::_SendBindings()
{
	fNextRowToSend = 0;
	fCatalogRead = false;
	fSending++;
	_SendBindingsPiece();
}

void MainWindow::_SendBindingsPiece()
{
	if (fNextRowToSend < 0 || !fBindingsWindow.IsValid()) {
		fNextRowToSend = -1;
		return;
	}
	BMessage next(kMsgSendBindingsPiece);
	next.AddInt32("sending", fSending);
	if (!fCatalogRead) {
		// A folder of many configurations is read over several turns, and the rows go from
		// the turn after the last.
		fCatalog.Refresh(ListedFolders("Configurations"), kCatalogueBytesPerTurn, &fCatalogRead);
		PostMessage(&next, this);
		return;
	}
	int32 total = bindings.HowMany();
	const ConnectionNode* binding = bindings.First();
	for (int32 i = 0; i < fNextRowToSend && binding != nullptr; i++)
		binding = binding->Next();
	std::vector<BindingRow> rows;
	for (; binding != nullptr && (int32)rows.size() < kRowsPerPiece; binding = binding->Next())
		rows.push_back(_RowOf(binding));
	BMessage piece = BindingsListMessage(fBindingsGeneration, rows, fNextRowToSend, total);
	fBindingsWindow.SendMessage(&piece);
	fNextRowToSend += (int32)rows.size();
	if (fNextRowToSend >= total) {
		fNextRowToSend = -1;
		return;
	}
	PostMessage(&next, this);
}

void MainWindow::_BindingAdded()
{
	// While the table is still on its way, it is simply sent again.
	const ConnectionNode* last = bindings.tail.prev;
	bool catalogRead = false;
	if (fNextRowToSend < 0 && fBindingsWindow.IsValid())
		fCatalog.Refresh(ListedFolders("Configurations"), kCatalogueBytesPerTurn, &catalogRead);
	if (!catalogRead || last->state == ConnectionNode::kSentinel) {
		_BindingsChanged();
		return;
	}
	fBindingsGeneration++;
	int32 total = bindings.HowMany();
	BMessage piece = BindingsListMessage(fBindingsGeneration, {_RowOf(last)}, total - 1, total);
	fBindingsWindow.SendMessage(&piece);
}

void MainWindow::_BindingsRemoved(const std::vector<int32>& indexes)
{
	if (fNextRowToSend >= 0 || !fBindingsWindow.IsValid()) {
		_BindingsChanged();
		return;
	}
	BMessage removed(kMsgBindingsRemoved);
	removed.AddInt32("from", fBindingsGeneration);
	fBindingsGeneration++;
	removed.AddInt32("generation", fBindingsGeneration);
	for (int32 index : indexes)
		removed.AddInt32("index", index);
	fBindingsWindow.SendMessage(&removed);
}

std::vector<ConnectionNode*> MainWindow::_RequestedBindings(const BMessage* request)
{
	std::vector<ConnectionNode*> table;
	for (ConnectionNode* binding = bindings.First(); binding != nullptr; binding = binding->Next())
		table.push_back(binding);
	std::vector<ConnectionNode*> requested;
	int32 generation = -1;
	if (request->FindInt32("generation", &generation) != B_OK || generation != fBindingsGeneration)
		return requested;
	std::unordered_set<const ConnectionNode*> seen;
	int32 index = 0;
	for (int32 i = 0; request->FindInt32("index", i, &index) == B_OK; i++) {
		if (index >= 0 && index < (int32)table.size() && seen.insert(table[index]).second)
			requested.push_back(table[index]);
	}
	return requested;
}

void MainWindow::_RemoveBindings(const BMessage* request)
{
	std::vector<ConnectionNode*> removed = _RequestedBindings(request);
	if (removed.empty())
		return;
	std::unordered_set<const ConnectionNode*> doomed(removed.begin(), removed.end());
	std::vector<int32> indexes;
	int32 index = 0;
	for (const ConnectionNode* binding = bindings.First(); binding != nullptr;
		 binding = binding->Next(), index++) {
		if (doomed.count(binding) != 0)
			indexes.push_back(index);
	}
	for (ConnectionNode* binding : removed) {
		binding->Remove();
		delete binding;
	}
	_BindingsRemoved(indexes);
	mainView->EnableSaveAs(bindings.First() != nullptr);
	// Outside teach mode nothing else would write the change before the program quits.
	if (!mainView->TeachMode())
		SaveDefList();
	SetTeachModeString("Removed");
}

void MainWindow::_StepUpdate()
{
	bool complete = false;
	fCatalog.Refresh(ListedFolders("Configurations"), kCatalogueBytesPerTurn, &complete);
	if (!complete) {
		PostMessage(kMsgUpdateStep, this);
		return;
	}
	std::vector<BMessage> requests = std::move(fUpdateRequests);
	fUpdateRequests.clear();
	for (const BMessage& request : requests)
		_UpdateBindings(&request);
}

void MainWindow::_UpdateBindings(const BMessage* request)
{
	int32 updated = 0;
	for (ConnectionNode* binding : _RequestedBindings(request)) {
		if (binding->function == nullptr)
			continue;
		if (FunctionNode* current = fCatalog.CurrentFunction(binding->function)) {
			delete binding->function;
			binding->function = current;
			updated++;
		}
	}
	if (updated == 0)
		return;
	_BindingsChanged();
	// Kept as a taught key is: outside teach mode nothing else would write it before the quit.
	if (!mainView->TeachMode())
		SaveDefList();
	SetTeachModeString("Updated");
}

void MainWindow::_RunBindings(const BMessage* request)
{
	for (ConnectionNode* binding : _RequestedBindings(request)) {
		if (binding->function != nullptr)
			ExecFunction(binding->function, binding->autoLaunch != 0);
	}
}
