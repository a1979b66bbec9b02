#include "BindingsWindow.h"

#include <FingerPrint.h>
#include <MessageCodes.h>

#include <InterfaceDefs.h>
#include <ScrollView.h>
#include <StringView.h>
#include <TypeConstants.h>
#include <View.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

const size_t kKeySize = sizeof(BindingRow::key);
static_assert(kKeySize == kFingerPrintLength);
// Where each column starts, in points from the row's left edge: the key, the title, the
// configuration, the kind, auto launch.
const float kColumns[] = {4, 230, 370, 480, 540};
const size_t kColumnCount = sizeof(kColumns) / sizeof(kColumns[0]);

// The "Remove" button's message; "Run" sends the list's invocation.
const uint32 kMsgRemoveSelected = 'BwRm';

std::string KeyText(const uint8* key)
{
	char text[32];
	snprintf(text, sizeof(text), "<%02x,%02x,%02x,%02x,%02x,%02x>", key[0], key[1], key[2], key[3],
		key[4], key[5]);
	return text;
}

// Cuts `text` to fit `width`, with an ellipsis, so a long title never runs into the next column.
std::string Fitted(BView* owner, const std::string& text, float width)
{
	if (owner->StringWidth(text.c_str()) <= width)
		return text;
	std::string cut = text;
	while (!cut.empty()) {
		// Drop whole UTF-8 characters.
		do
			cut.pop_back();
		while (!cut.empty() && ((uint8)cut.back() & 0xc0) == 0x80);
		std::string shown = cut + "…";
		if (owner->StringWidth(shown.c_str()) <= width)
			return shown;
	}
	return std::string();
}

class RowItem : public BListItem {
public:
	explicit RowItem(BindingRow row) : row(std::move(row)) {}

	void DrawItem(BView* owner, BRect frame, bool) override
	{
		// As the file lists draw their rows.
		rgb_color background = IsSelected() ? make_color(255, 64, 64) : make_color(255, 255, 255);
		owner->SetHighColor(background);
		owner->SetLowColor(background);
		owner->FillRect(frame);
		owner->SetHighColor(0, 0, 0);
		std::string key = KeyText(row.key);
		if (!row.keyName.empty())
			key += " " + row.keyName;
		const std::string texts[] = {key, row.title, ConfigurationText(row), row.kind,
			row.autoLaunch ? "Yes" : ""};
		for (size_t i = 0; i < kColumnCount; i++) {
			float left = frame.left + kColumns[i];
			float right = i + 1 < kColumnCount ? frame.left + kColumns[i + 1] - 8 : frame.right - 4;
			owner->DrawString(Fitted(owner, texts[i], right - left).c_str(),
				BPoint(left, frame.bottom - 3));
		}
	}

	void Update(BView* owner, const BFont* font) override
	{
		BListItem::Update(owner, font);
		SetHeight(Height() + 4);
	}

	BindingRow row;
};

} // namespace

// Delete and Backspace remove the selected bindings; Enter runs them (the list's invocation).
class BindingsWindow::RowList : public BListView {
public:
	RowList(BRect frame, BindingsWindow* owner)
		: BListView(frame, "bindings", B_MULTIPLE_SELECTION_LIST, B_FOLLOW_ALL_SIDES),
		  fOwner(owner)
	{
	}

	void SelectionChanged() override { fOwner->_SelectionChanged(); }

	void KeyDown(const char* bytes, int32 numBytes) override
	{
		if (numBytes == 1 && (bytes[0] == B_DELETE || bytes[0] == B_BACKSPACE)) {
			fOwner->_RequestForSelected(kMsgRemoveBindings);
			return;
		}
		BListView::KeyDown(bytes, numBytes);
	}

private:
	BindingsWindow* fOwner;
};

std::string ConfigurationText(const BindingRow& row)
{
	return row.changed ? "changed in " + row.configuration : row.configuration;
}

BMessage BindingsListMessage(int32 generation, const std::vector<BindingRow>& rows, int32 first,
	int32 total)
{
	BMessage message(kMsgBindingsList);
	message.AddInt32("generation", generation);
	message.AddInt32("first", first);
	message.AddInt32("total", total >= 0 ? total : first + (int32)rows.size());
	for (const BindingRow& row : rows) {
		AddFingerPrint(&message, row.key);
		message.AddString("keyName", row.keyName.c_str());
		message.AddString("title", row.title.c_str());
		message.AddString("configuration", row.configuration.c_str());
		message.AddString("kind", row.kind.c_str());
		message.AddBool("changed", row.changed);
		message.AddBool("autoLaunch", row.autoLaunch);
	}
	return message;
}

bool ReadBindingsList(const BMessage* message, int32* generation, std::vector<BindingRow>* rows,
	int32* first, int32* total)
{
	if (message->FindInt32("generation", generation) != B_OK)
		return false;
	int32 start = message->GetInt32("first", 0);
	rows->clear();
	int32 count = CountFingerPrints(message);
	for (int32 i = 0; i < count; i++) {
		const uint8* key = FindFingerPrint(message, i);
		const char* keyName = nullptr;
		const char* title = nullptr;
		const char* configuration = nullptr;
		const char* kind = nullptr;
		bool changed = false;
		bool autoLaunch = false;
		if (key == nullptr || message->FindString("keyName", i, &keyName) != B_OK
			|| message->FindString("title", i, &title) != B_OK
			|| message->FindString("configuration", i, &configuration) != B_OK
			|| message->FindString("kind", i, &kind) != B_OK
			|| message->FindBool("changed", i, &changed) != B_OK
			|| message->FindBool("autoLaunch", i, &autoLaunch) != B_OK)
			return false;
		BindingRow row;
		memcpy(row.key, key, kKeySize);
		row.keyName = keyName;
		row.title = title;
		row.configuration = configuration;
		row.kind = kind;
		row.changed = changed;
		row.autoLaunch = autoLaunch;
		rows->push_back(std::move(row));
	}
	int32 whole = message->GetInt32("total", start + count);
	if (start < 0 || whole < start + count)
		return false;
	if (first != nullptr)
		*first = start;
	if (total != nullptr)
		*total = whole;
	return true;
}

BindingsWindow::BindingsWindow(BRect frame, const BMessenger& owner)
	: BWindow(frame, "Bindings", B_TITLED_WINDOW, 0),
	  fOwner(owner)
{
	BRect bounds = Bounds();
	auto* background = new BView(bounds, "background", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
	background->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	AddChild(background);
	const char* headings[] = {"Key", "Function", "Configuration", "Kind", "Auto launch"};
	for (size_t i = 0; i < kColumnCount; i++) {
		float left = 10 + kColumns[i];
		float right = i + 1 < kColumnCount ? 10 + kColumns[i + 1] - 8 : bounds.right - 10;
		background->AddChild(new BStringView(BRect(left, 6, right, 24), "", headings[i]));
	}
	BRect listFrame(12, 30, bounds.right - 12 - B_V_SCROLL_BAR_WIDTH, bounds.bottom - 46);
	fList = new RowList(listFrame, this);
	fList->SetInvocationMessage(new BMessage(kMsgBindingsInvoked));
	fList->SetTarget(this);
	background->AddChild(
		new BScrollView("scroll", fList, B_FOLLOW_ALL_SIDES, 0, false, true, B_FANCY_BORDER));
	fUpdateButton = new BButton(
		BRect(bounds.right - 100, bounds.bottom - 36, bounds.right - 12, bounds.bottom - 10),
		"update", "Update", new BMessage(kMsgBindingsUpdatePressed),
		B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
	fUpdateButton->SetTarget(this);
	fUpdateButton->SetEnabled(false);
	background->AddChild(fUpdateButton);
	// For a mouse alone: beside "Update", the buttons that do what Delete and Return do.
	fRun = new BButton(
		BRect(bounds.right - 188, bounds.bottom - 36, bounds.right - 108, bounds.bottom - 10),
		"run", "Run", new BMessage(kMsgBindingsInvoked), B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
	fRemove = new BButton(
		BRect(bounds.right - 276, bounds.bottom - 36, bounds.right - 196, bounds.bottom - 10),
		"remove", "Remove", new BMessage(kMsgRemoveSelected), B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
	for (BButton* button : {fRemove, fRun}) {
		button->SetTarget(this);
		button->SetEnabled(false);
		background->AddChild(button);
	}
	fList->MakeFocus();
	SetSizeLimits(300, 4096, 150, 4096);
}

void BindingsWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	const uint32 chord = B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY | B_SHIFT_KEY;
	const char* bytes = nullptr;
	if (message->what == B_KEY_DOWN && message->FindString("bytes", &bytes) == B_OK
		&& bytes[0] == B_ESCAPE && bytes[1] == '\0'
		&& !((uint32)message->GetInt32("modifiers", 0) & chord)) {
		PostMessage(B_QUIT_REQUESTED);
		return;
	}
	BWindow::DispatchMessage(message, handler);
}

BindingsWindow::~BindingsWindow()
{
	_DeleteRows();
}

void BindingsWindow::MessageReceived(BMessage* message)
{
	switch (message->what) {
		case kMsgBindingsList: {
			int32 generation = 0, first = 0, total = 0;
			std::vector<BindingRow> rows;
			if (ReadBindingsList(message, &generation, &rows, &first, &total))
				_TakePiece(generation, first, total, std::move(rows));
			break;
		}
		case kMsgBindingsRemoved:
			_RemoveRows(message);
			break;
		case kMsgBindingsKey: {
			const uint8* key = FindFingerPrint(message);
			if (key != nullptr)
				_SelectKey(key);
			break;
		}
		case kMsgShowBindings:
			Activate();
			break;
		case kMsgBindingsInvoked:
			_RequestForSelected(kMsgRunBindings);
			break;
		case kMsgRemoveSelected:
			_RequestForSelected(kMsgRemoveBindings);
			break;
		case kMsgBindingsUpdatePressed:
			_RequestForSelected(kMsgUpdateBindings);
			break;
		default:
			BWindow::MessageReceived(message);
			break;
	}
}

void BindingsWindow::_DeleteRows()
{
	std::vector<BListItem*> items;
	for (int32 i = 0; i < fList->CountItems(); i++)
		items.push_back(fList->ItemAt(i));
	fList->MakeEmpty();
	for (BListItem* item : items)
		delete item;
}

void BindingsWindow::_TakePiece(int32 generation, int32 first, int32 total,
	std::vector<BindingRow> rows)
{
	if (first == 0) {
		_DeleteRows();
	} else if (first != fList->CountItems()) {
		// Not the rows that follow those held: a piece of a table that was started over.
		return;
	}
	fGeneration = generation;
	fTotal = total;
	for (BindingRow& row : rows)
		fList->AddItem(new RowItem(std::move(row)));
	_SelectionChanged();
}

void BindingsWindow::_RemoveRows(const BMessage* message)
{
	int32 from = -1;
	if (message->FindInt32("from", &from) != B_OK || from != fGeneration)
		return;
	std::vector<bool> removed(fList->CountItems(), false);
	for (int32 i = 0, index; message->FindInt32("index", i, &index) == B_OK; i++) {
		if (index >= 0 && index < (int32)removed.size())
			removed[index] = true;
	}
	// The list taken apart and put together once, rather than once per row removed.
	std::vector<std::pair<BListItem*, bool>> kept;
	std::vector<BListItem*> gone;
	for (int32 i = 0; i < fList->CountItems(); i++) {
		BListItem* item = fList->ItemAt(i);
		if (removed[i])
			gone.push_back(item);
		else
			kept.emplace_back(item, item->IsSelected());
	}
	fList->MakeEmpty();
	for (BListItem* item : gone)
		delete item;
	for (auto& [item, selected] : kept)
		fList->AddItem(item);
	fSelecting = true;
	for (int32 i = 0; i < (int32)kept.size(); i++) {
		if (kept[i].second)
			fList->Select(i, true);
	}
	fSelecting = false;
	_SelectionChanged();
	fGeneration = message->GetInt32("generation", fGeneration);
	fTotal -= (int32)gone.size();
}

void BindingsWindow::_SelectionChanged()
{
	// A key selects its rows one by one: they are looked at once, when all are selected.
	if (fUpdateButton == nullptr || fRemove == nullptr || fRun == nullptr || fSelecting)
		return;
	bool changed = false;
	for (int32 i = 0; !changed && i < fList->CountItems(); i++) {
		auto* item = static_cast<RowItem*>(fList->ItemAt(i));
		changed = item->IsSelected() && item->row.changed;
	}
	fUpdateButton->SetEnabled(changed);
	bool any = fList->CurrentSelection() >= 0;
	fRemove->SetEnabled(any);
	fRun->SetEnabled(any);
}

void BindingsWindow::_SelectKey(const uchar* key)
{
	fSelecting = true;
	fList->DeselectAll();
	for (int32 i = 0; i < fList->CountItems(); i++) {
		if (memcmp(static_cast<RowItem*>(fList->ItemAt(i))->row.key, key, kKeySize) == 0)
			fList->Select(i, true);
	}
	fSelecting = false;
	_SelectionChanged();
	fList->ScrollToSelection();
}

void BindingsWindow::_RequestForSelected(uint32 what)
{
	BMessage request(what);
	request.AddInt32("generation", fGeneration);
	// One walk of the rows: asking for the n-th selected row walks them each time.
	for (int32 i = 0; i < fList->CountItems(); i++) {
		if (fList->IsItemSelected(i))
			request.AddInt32("index", i);
	}
	if (request.HasInt32("index"))
		fOwner.SendMessage(&request);
}

int32 BindingsWindow::CountRows() const
{
	return fList->CountItems();
}

const BindingRow* BindingsWindow::RowAt(int32 index) const
{
	auto* item = static_cast<RowItem*>(fList->ItemAt(index));
	return item != nullptr ? &item->row : nullptr;
}

bool BindingsWindow::CanUpdate() const
{
	return fUpdateButton->IsEnabled();
}

bool BindingsWindow::IsRowSelected(int32 index) const
{
	return fList->IsItemSelected(index);
}
