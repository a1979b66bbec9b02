// The bindings window: one row for every binding of the main window's table, with the key, the
// function's title, the configuration it comes from, its kind and whether it launches its target;
// "Remove" and "Run" beside the list do what Delete and Return do, Escape closes it. The table
// stays the main window's: this window shows copies of what it is told and asks the main window, by message, to
// remove or run bindings. Each list carries a generation, and a request names the generation it
// was made from, so a request about a table that has changed since is ignored. A large table
// comes in pieces, and a removal as the rows removed, so that neither window is held up by it.
#pragma once

#include <Button.h>
#include <ListView.h>
#include <Message.h>
#include <Messenger.h>
#include <Window.h>

#include <string>
#include <vector>

// What a row shows of one binding.
struct BindingRow {
	uint8 key[6] = {};
	// The receiver's name of the key; "" when it gave none.
	std::string keyName;
	std::string title;
	std::string configuration;
	std::string kind;
	// The configuration now defines the function otherwise than the binding's copy.
	bool changed = false;
	bool autoLaunch = false;
};

// What the configuration column shows for `row`.
std::string ConfigurationText(const BindingRow& row);

// kMsgBindingsList with the generation and the rows, in table order, from table index `first`
// of a table of `total` rows (-1: first + the rows given).
BMessage BindingsListMessage(int32 generation, const std::vector<BindingRow>& rows, int32 first = 0,
	int32 total = -1);
// The rows of a kMsgBindingsList, and where they stand when `first` and `total` are given; false
// when its fields do not fit together.
bool ReadBindingsList(const BMessage* message, int32* generation, std::vector<BindingRow>* rows,
	int32* first = nullptr, int32* total = nullptr);

class BindingsWindow : public BWindow {
public:
	// `owner` is the main window, which hears of removals and runs.
	BindingsWindow(BRect frame, const BMessenger& owner);
	// Deletes the rows' items, which a list never owns.
	~BindingsWindow() override;

	// Escape, whichever view has the focus, closes the window.
	void DispatchMessage(BMessage* message, BHandler* handler) override;
	void MessageReceived(BMessage* message) override;

	// For tests: the rows shown and the selected ones.
	int32 CountRows() const;
	const BindingRow* RowAt(int32 index) const;
	bool IsRowSelected(int32 index) const;
	bool CanUpdate() const;
	BButton* RemoveButton() const { return fRemove; }
	BButton* RunButton() const { return fRun; }

	// For tests: the rows of the whole table, of which CountRows have come so far.
	int32 CountTableRows() const { return fTotal; }

private:
	class RowList;

	// A piece of the table from the main window: rows from `first` on.
	void _TakePiece(int32 generation, int32 first, int32 total, std::vector<BindingRow> rows);
	void _RemoveRows(const BMessage* message);
	void _DeleteRows();
	void _SelectKey(const uchar* key);
	// Asks the main window to remove (kMsgRemoveBindings), run (kMsgRunBindings) or update
	// (kMsgUpdateBindings) the bindings of the selected rows.
	void _RequestForSelected(uint32 what);
	// "Update" is there for a selection that holds a changed binding; "Remove" and "Run" for any
	// selection.
	void _SelectionChanged();

	BMessenger fOwner;
	// Its items own the rows they show.
	RowList* fList = nullptr;
	BButton* fUpdateButton = nullptr;
	BButton* fRemove = nullptr;
	BButton* fRun = nullptr;
	int32 fGeneration = -1;
	int32 fTotal = 0;
	// Rows are being selected in a batch: the selection is looked at after it.
	bool fSelecting = false;
};
