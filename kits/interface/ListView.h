// A list of rows, each a BListItem, of which the user selects one, as on the platform: by click,
// by the arrow keys and by program; every change of the selection calls SelectionChanged. Rows
// are laid out top to bottom at the heights their items give; only the rows an update touches
// are drawn. In a BScrollView the vertical bar's range follows the rows.
#pragma once

#include <Invoker.h>
#include <ListItem.h>
#include <View.h>

#include <vector>

enum list_view_type {
	B_SINGLE_SELECTION_LIST,
	B_MULTIPLE_SELECTION_LIST,
};

class BListView : public BView, public BInvoker {
public:
	BListView(BRect frame, const char* name, list_view_type type = B_SINGLE_SELECTION_LIST,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE);
	// The items are not deleted, as on the platform: their owner deletes them.
	~BListView() override;

	void AttachedToWindow() override;
	void Draw(BRect updateRect) override;
	// Selects the row under the pointer; a double click invokes the list.
	void MouseDown(BPoint where) override;
	// Up and down arrows, Home, End, Page Up and Page Down select and scroll the selected row
	// into view; Enter invokes the list.
	void KeyDown(const char* bytes, int32 numBytes) override;
	void MakeFocus(bool focus = true) override;
	void FrameResized(float newWidth, float newHeight) override;
	void SetFont(const BFont* font, uint32 mask = B_FONT_ALL) override;

	// Items are not owned by the list; the ones removed are returned to the caller.
	virtual bool AddItem(BListItem* item);
	virtual bool AddItem(BListItem* item, int32 atIndex);
	virtual bool RemoveItem(BListItem* item);
	virtual BListItem* RemoveItem(int32 index);
	virtual void MakeEmpty();
	BListItem* ItemAt(int32 index) const;
	BListItem* FirstItem() const { return ItemAt(0); }
	BListItem* LastItem() const { return ItemAt(CountItems() - 1); }
	int32 CountItems() const { return (int32)fItems.size(); }
	bool IsEmpty() const { return fItems.empty(); }
	bool HasItem(BListItem* item) const { return IndexOf(item) >= 0; }
	int32 IndexOf(BListItem* item) const;
	// The row at the point (list coordinates); -1 when there is none.
	int32 IndexOf(BPoint point) const;
	BRect ItemFrame(int32 index) const;
	void InvalidateItem(int32 index);

	virtual void SetListType(list_view_type type);
	list_view_type ListType() const { return fListType; }
	// Selects the row; without `extend`, or in a single-selection list, as the only one.
	void Select(int32 index, bool extend = false);
	void Deselect(int32 index);
	void DeselectAll();
	bool IsItemSelected(int32 index) const;
	// The index of the selected row after `index` others; -1 when there is none.
	int32 CurrentSelection(int32 index = 0) const;
	void ScrollToSelection();
	// Hook, called after every change of the selection, removal of a selected row included.
	virtual void SelectionChanged();

	// Sent by Select when the selection changes, and by Invoke; both are owned by the list.
	virtual void SetSelectionMessage(BMessage* message);
	BMessage* SelectionMessage() const { return fSelectionMessage; }
	virtual void SetInvocationMessage(BMessage* message) { SetMessage(message); }
	BMessage* InvocationMessage() const { return Message(); }
	// Adds "when", "source" and "index" (every selected row), as on the platform.
	status_t Invoke(BMessage* message = nullptr) override;

private:
	// Lays rows out from `index` on.
	void _Relayout(int32 index);
	float _DataHeight() const;
	void _FixupScrollBar();
	// Selection changes without the hook; true when something changed.
	bool _Select(int32 index, bool extend);
	bool _DeselectAll(int32 except);
	// Calls SelectionChanged and sends the selection message. Last thing a call does, since the
	// hook may delete the list.
	void _SelectionChanged();
	void _KeySelect(int32 index);
	void _HighlightBorder(bool highlighted);

	std::vector<BListItem*> fItems;
	list_view_type fListType;
	BMessage* fSelectionMessage = nullptr;
	// The row the keyboard moves from, and that a range selection extends from.
	int32 fAnchor = -1;
};
