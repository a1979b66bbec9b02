#include "FilePanelWindow.h"

#include <Alert.h>
#include <Button.h>
#include <Directory.h>
#include <Entry.h>
#include <Errors.h>
#include <Invoker.h>
#include <ListItem.h>
#include <ListView.h>
#include <Path.h>
#include <ScrollView.h>
#include <StringView.h>
#include <TextControl.h>
#include <TextView.h>

#include <algorithm>
#include <cerrno>
#include <strings.h>
#include <sys/stat.h>

namespace BPrivate {

namespace {

constexpr uint32 kSave = '_fps';
constexpr uint32 kCancel = '_fpc';
constexpr uint32 kParent = '_fpp';
constexpr uint32 kInvoked = '_fpi';
constexpr uint32 kSelected = '_fpl';
constexpr uint32 kReplace = '_fpr';

constexpr float kMargin = 10;
constexpr float kButtonWidth = 80;
constexpr float kButtonHeight = 24;
constexpr float kLineHeight = 20;
// A folder changed on disk, or gone, shows so within this long.
constexpr bigtime_t kCheckInterval = 1000000;

// The panel's grey background; its pulse looks for changes of the folder on disk.
class PanelBackground : public BView {
public:
	PanelBackground(BRect frame, FilePanelWindow* window)
		: BView(frame, "_background_", B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_PULSE_NEEDED),
		  fWindow(window)
	{
		SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	}

	void Pulse() override { fWindow->CheckFolder(); }

private:
	FilePanelWindow* fWindow;
};

// Folders first, as desktop save dialogs list them; then by name ignoring case, as people read
// names, and by bytes between names that differ only in case, so the order is always the same.
bool ListsBefore(const FilePanelWindow::Row& a, const FilePanelWindow::Row& b)
{
	if (a.folder != b.folder)
		return a.folder;
	int folded = strcasecmp(a.name.c_str(), b.name.c_str());
	return folded != 0 ? folded < 0 : a.name < b.name;
}

// Control characters of a path as question marks, so a name with a line break stays on the
// path's one line.
std::string OneLine(const std::string& text)
{
	std::string line = text;
	for (char& c : line) {
		if ((unsigned char)c < 0x20 || c == 0x7f)
			c = '?';
	}
	return line;
}

} // namespace

bool FilePanelWindow::Stamp::operator==(const Stamp& other) const
{
	return exists == other.exists && device == other.device && node == other.node
		&& modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
		&& changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
}

FilePanelWindow::FilePanelWindow(bool modal)
	: BWindow(BRect(0, 0, 499, 379), "Save", B_TITLED_WINDOW_LOOK,
		modal ? B_MODAL_APP_WINDOW_FEEL : B_NORMAL_WINDOW_FEEL,
		B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS)
{
	_Layout();
	SetSizeLimits(399, 32768, 279, 32768);
	SetPulseRate(kCheckInterval);
	MoveTo(120, 100);
}

FilePanelWindow::~FilePanelWindow()
{
	// The question makes no sense without its panel.
	if (fAlert.IsValid())
		fAlert.SendMessage(B_QUIT_REQUESTED);
	// The rows go before the list does; nobody is told of the selection any more.
	fList->SetSelectionMessage(nullptr);
	fList->MakeEmpty();
}

void FilePanelWindow::_Layout()
{
	BRect bounds = Bounds();
	auto* background = new PanelBackground(bounds, this);
	AddChild(background);

	fParent = new BButton(
		BRect(kMargin, kMargin, kMargin + kButtonWidth - 1, kMargin + kButtonHeight - 1), "parent",
		"Parent", new BMessage(kParent));
	background->AddChild(fParent);
	fPath = new BStringView(BRect(kMargin * 2 + kButtonWidth, kMargin + 2, bounds.right - kMargin,
								kMargin + 2 + kLineHeight - 1),
		"path", "", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
	background->AddChild(fPath);

	float bottom = bounds.bottom;
	float buttonTop = bottom - kMargin - kButtonHeight + 1;
	float nameTop = buttonTop - kMargin - kLineHeight;
	float noteTop = nameTop - 4 - kLineHeight;
	float listTop = kMargin * 2 + kButtonHeight + 2;

	fList = new BListView(
		BRect(kMargin + 2, listTop, bounds.right - kMargin - 2 - B_V_SCROLL_BAR_WIDTH, noteTop - 6),
		"list", B_SINGLE_SELECTION_LIST, B_FOLLOW_ALL_SIDES);
	fList->SetSelectionMessage(new BMessage(kSelected));
	fList->SetInvocationMessage(new BMessage(kInvoked));
	background->AddChild(new BScrollView("scroll", fList, B_FOLLOW_ALL_SIDES, 0, false, true));

	fNote = new BStringView(
		BRect(kMargin, noteTop, bounds.right - kMargin, noteTop + kLineHeight - 1), "note", "",
		B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
	background->AddChild(fNote);

	fName = new BTextControl(
		BRect(kMargin, nameTop, bounds.right - kMargin, nameTop + kLineHeight - 1), "name",
		"Name:", "", nullptr, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
	background->AddChild(fName);

	float right = bounds.right - kMargin;
	fSave = new BButton(BRect(right - kButtonWidth + 1, buttonTop, right, bottom - kMargin), "save",
		"Save", new BMessage(kSave), B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
	right -= kButtonWidth + kMargin;
	fCancel = new BButton(BRect(right - kButtonWidth + 1, buttonTop, right, bottom - kMargin),
		"cancel", "Cancel", new BMessage(kCancel), B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
	background->AddChild(fCancel);
	background->AddChild(fSave);
}

void FilePanelWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	if (handler == this && message->what == B_QUIT_REQUESTED) {
		// The close box, or Command-W: the panel is kept for the next time, as on the platform.
		// The application's quit asks QuitRequested directly and closes it.
		HidePanel();
		return;
	}
	// Return saves and Escape cancels wherever the focus is, as in an alert; only a focused
	// button or the list (which enters a folder) takes Return for itself.
	const char* bytes = nullptr;
	if (message->what == B_KEY_DOWN && handler == this
		&& message->FindString("bytes", &bytes) == B_OK && bytes[0] != '\0' && bytes[1] == '\0'
		&& (message->GetInt32("modifiers", 0) & (B_COMMAND_KEY | B_CONTROL_KEY)) == 0) {
		BView* focus = CurrentFocus();
		bool takesEnter = focus != nullptr
			&& (focus == fList || focus == fSave || focus == fCancel || focus == fParent);
		if (bytes[0] == B_ESCAPE) {
			HidePanel();
			return;
		}
		if (bytes[0] == B_ENTER && !takesEnter) {
			_Save();
			return;
		}
	}
	BWindow::DispatchMessage(message, handler);
}

void FilePanelWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kSave:
			_Save();
			return;
		case kCancel:
			HidePanel();
			return;
		case kParent: {
			BPath parent;
			if (BPath(fFolder.c_str()).GetParent(&parent) == B_OK)
				_Enter(parent.Path());
			return;
		}
		case kInvoked:
			_Invoked(message->GetInt32("index", -1));
			return;
		case kSelected:
			_Selected(fList->CurrentSelection());
			return;
		case kReplace:
			_Replace(message->GetInt32("which", -1));
			return;
		default:
			BWindow::MessageReceived(message);
	}
}

void FilePanelWindow::SetMessage(const BMessage* message)
{
	fMessage = message != nullptr ? *message : BMessage(B_SAVE_REQUESTED);
}

void FilePanelWindow::SetFolder(const char* path)
{
	if (path == nullptr || path[0] == '\0')
		path = ".";
	// Links resolved where the folder exists; a missing one is kept as given, made absolute,
	// and shown empty with its note.
	BPath resolved(path, nullptr, true);
	if (resolved.InitCheck() != B_OK)
		resolved.SetTo(path);
	fFolder = resolved.InitCheck() == B_OK ? resolved.Path() : path;
	_Read();
}

void FilePanelWindow::SetSaveText(const char* text)
{
	fName->SetText(text != nullptr ? text : "");
}

void FilePanelWindow::ShowPanel()
{
	_Read();
	if (IsHidden())
		Show();
	else
		Activate();
	_FocusName();
}

void FilePanelWindow::HidePanel()
{
	if (!IsHidden())
		Hide();
}

const char* FilePanelWindow::Note() const
{
	return fNote->Text();
}

void FilePanelWindow::CheckFolder()
{
	if (!(_StampOf(fFolder) == fStamp))
		_Read();
}

FilePanelWindow::Stamp FilePanelWindow::_StampOf(const std::string& path)
{
	Stamp stamp;
	struct stat info;
	if (stat(path.c_str(), &info) != 0)
		return stamp;
	stamp.exists = true;
	stamp.device = info.st_dev;
	stamp.node = info.st_ino;
	stamp.modified = info.st_mtim;
	stamp.changed = info.st_ctim;
	return stamp;
}

void FilePanelWindow::_Read()
{
	fStamp = _StampOf(fFolder);
	std::vector<Row> rows;
	BDirectory directory(fFolder.c_str());
	status_t status = directory.InitCheck();
	entry_ref ref;
	while (status == B_OK && (status = directory.GetNextRef(&ref)) == B_OK) {
		// A link to a folder is entered like a folder.
		BEntry target(&ref, true);
		rows.push_back(Row{ref.name, target.IsDirectory()});
	}
	if (status != B_ENTRY_NOT_FOUND || !fStamp.exists) {
		rows.clear();
		_SetNote(fStamp.exists
				? std::string("This folder cannot be read: ") + strerror_status(status) + "."
				: std::string("This folder does not exist."));
	} else {
		_SetNote("");
	}
	std::sort(rows.begin(), rows.end(), ListsBefore);
	fRows = std::move(rows);

	// The selection goes with the old rows: a name the user typed stays as it is.
	fList->MakeEmpty();
	fItems.clear();
	for (const Row& row : fRows) {
		// A folder's row ends in "/", which no file name can.
		fItems.push_back(
			std::make_unique<BStringItem>((row.folder ? row.name + "/" : row.name).c_str()));
		fList->AddItem(fItems.back().get());
	}
	fPath->SetText(OneLine(fFolder).c_str());
	fParent->SetEnabled(fFolder != "/");
}

void FilePanelWindow::_Enter(const std::string& path)
{
	SetFolder(path.c_str());
	fList->ScrollTo(0, 0);
}

void FilePanelWindow::_Invoked(int32 index)
{
	if (index < 0 || index >= (int32)fRows.size())
		return;
	const Row& row = fRows[index];
	if (row.folder) {
		_Enter(fFolder == "/" ? "/" + row.name : fFolder + "/" + row.name);
		return;
	}
	// A file picked twice is the name to save under, as in desktop save dialogs.
	fName->SetText(row.name.c_str());
	_Save();
}

void FilePanelWindow::_Selected(int32 index)
{
	// Picking a file offers its name; a folder is only a place to go.
	if (index >= 0 && index < (int32)fRows.size() && !fRows[index].folder)
		fName->SetText(fRows[index].name.c_str());
}

void FilePanelWindow::_Save()
{
	if (fAlert.IsValid())
		return;
	std::string name = fName->Text();
	if (name.empty()) {
		_SetNote("Type a name to save under.");
		_FocusName();
		return;
	}
	if (name.find('/') != std::string::npos || name == "." || name == "..") {
		_SetNote("A name cannot contain \"/\" or be \".\" or \"..\".");
		_FocusName();
		return;
	}
	// A folder removed while shown has no place for the file.
	CheckFolder();
	if (!fStamp.exists) {
		_FocusName();
		return;
	}
	std::string path = fFolder == "/" ? "/" + name : fFolder + "/" + name;
	struct stat info;
	if (!fAsksBeforeReplacing || lstat(path.c_str(), &info) != 0) {
		_Deliver(fFolder, name);
		return;
	}
	fPendingFolder = fFolder;
	fPendingName = name;
	std::string question = "\"" + OneLine(name) + "\" already exists. Replace it?";
	auto* alert = new BAlert("Replace", question.c_str(), "Cancel", "Replace", nullptr,
		B_WIDTH_AS_USUAL, B_WARNING_ALERT);
	alert->SetShortcut(0, B_ESCAPE);
	fAlert = BMessenger(alert);
	alert->Go(new BInvoker(new BMessage(kReplace), this));
}

void FilePanelWindow::_Replace(int32 which)
{
	fAlert = BMessenger();
	// The panel may have been hidden meanwhile: then nothing is saved.
	if (which == 1 && !IsHidden())
		_Deliver(fPendingFolder, fPendingName);
	else
		_FocusName();
}

void FilePanelWindow::_Deliver(const std::string& folder, const std::string& name)
{
	entry_ref directory;
	status_t status = get_ref_for_path(folder.c_str(), &directory);
	if (status != B_OK) {
		_SetNote(std::string("Cannot save in this folder: ") + strerror_status(status) + ".");
		return;
	}
	BMessage message(fMessage);
	message.RemoveName("directory");
	message.RemoveName("name");
	message.AddRef("directory", &directory);
	message.AddString("name", name);
	// A target that went away loses the answer; the panel closes all the same, as a dialog
	// whose owner is gone has nobody to tell.
	fTarget.SendMessage(&message);
	_SetNote("");
	if (fHideWhenDone)
		HidePanel();
}

void FilePanelWindow::_SetNote(const std::string& note)
{
	fNote->SetText(note.c_str());
}

void FilePanelWindow::_FocusName()
{
	// Selected also when the name had the focus already: from an earlier showing, or after a
	// refusal, typing replaces it.
	fName->MakeFocus(true);
	fName->TextView()->SelectAll();
}

} // namespace BPrivate
