#include "ListView.h"

#include "ScrollView.h"
#include "ViewHandle.h"
#include "Window.h"

#include <Message.h>
#include <OS.h>

#include <algorithm>

using BPrivate::ViewHandle;

namespace {

// The small step of an empty list's bar, about a row of the plain font.
constexpr float kDefaultRowHeight = 16;

} // namespace

BListView::BListView(BRect frame, const char* name, list_view_type type, uint32 resizingMode,
	uint32 flags)
	: BView(frame, name, resizingMode, flags),
	  fListType(type)
{
	SetViewColor(ui_color(B_DOCUMENT_BACKGROUND_COLOR));
	SetLowColor(ViewColor());
}

BListView::~BListView()
{
	for (BListItem* item : fItems) {
		if (item->fList == this)
			item->fList = nullptr;
	}
	delete fSelectionMessage;
}

// ---- hooks ----

void BListView::AttachedToWindow()
{
	if (!Messenger().IsValid())
		SetTarget(Window());
	_FixupScrollBar();
}

void BListView::Draw(BRect updateRect)
{
	int32 index = IndexOf(BPoint(updateRect.left, std::max(updateRect.top, 0.0f)));
	if (index < 0)
		return;
	BRect bounds = Bounds();
	ViewHandle self(this);
	// DrawItem is the program's: it may change the list, or delete it.
	for (; index < CountItems(); index++) {
		BListItem* item = fItems[index];
		if (item->fTop > updateRect.bottom)
			break;
		BRect frame(bounds.left, item->fTop, bounds.right, item->fTop + item->Height() - 1);
		item->DrawItem(this, frame, false);
		if (self.IsSet() && !self)
			return;
	}
}

void BListView::MouseDown(BPoint where)
{
	ViewHandle self(this);
	if (Flags() & B_NAVIGABLE) {
		MakeFocus(true);
		if (self.IsSet() && !self)
			return;
	}
	int32 index = IndexOf(where);
	if (index < 0)
		return;
	BMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
	int32 clicks = message != nullptr ? message->GetInt32("clicks", 1) : 1;
	uint32 modifiers = message != nullptr ? (uint32)message->GetInt32("modifiers", 0) : 0;
	if (clicks >= 2 && IsItemSelected(index)) {
		Invoke();
		return;
	}
	if (fListType == B_MULTIPLE_SELECTION_LIST && (modifiers & (B_SHIFT_KEY | B_COMMAND_KEY))) {
		if (IsItemSelected(index))
			Deselect(index);
		else
			Select(index, true);
		return;
	}
	Select(index);
}

void BListView::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes != 1) {
		BView::KeyDown(bytes, numBytes);
		return;
	}
	int32 count = CountItems();
	int32 current = fAnchor >= 0 && fAnchor < count && IsItemSelected(fAnchor) ? fAnchor
																			   : CurrentSelection();
	float page = Bounds().Height() + 1;
	switch (bytes[0]) {
		case B_UP_ARROW:
			_KeySelect(current < 0 ? count - 1 : current - 1);
			return;
		case B_DOWN_ARROW:
			_KeySelect(current + 1);
			return;
		case B_HOME:
			_KeySelect(0);
			return;
		case B_END:
			_KeySelect(count - 1);
			return;
		case B_PAGE_UP:
		case B_PAGE_DOWN: {
			if (current < 0)
				current = 0;
			// The row a page away from the current one's top, or the first or last.
			float y = ItemFrame(current).top + (bytes[0] == B_PAGE_UP ? -page : page);
			int32 target = IndexOf(BPoint(0, y));
			if (target < 0)
				target = y < 0 ? 0 : count - 1;
			_KeySelect(target);
			return;
		}
		case B_ENTER:
			if (CurrentSelection() >= 0)
				Invoke();
			return;
		default:
			BView::KeyDown(bytes, numBytes);
	}
}

void BListView::MakeFocus(bool focus)
{
	BView::MakeFocus(focus);
	_HighlightBorder(focus && IsFocus());
}

void BListView::FrameResized(float, float)
{
	_FixupScrollBar();
	Invalidate();
}

void BListView::SetFont(const BFont* font, uint32 mask)
{
	BView::SetFont(font, mask);
	BFont current;
	GetFont(&current);
	for (BListItem* item : fItems)
		item->Update(this, &current);
	_Relayout(0);
	_FixupScrollBar();
	Invalidate();
}

// ---- items ----

bool BListView::AddItem(BListItem* item)
{
	return AddItem(item, CountItems());
}

bool BListView::AddItem(BListItem* item, int32 atIndex)
{
	if (item == nullptr || atIndex < 0 || atIndex > CountItems() || item->fList == this)
		return false;
	item->fList = this;
	BFont font;
	GetFont(&font);
	item->Update(this, &font);
	fItems.insert(fItems.begin() + atIndex, item);
	if (fAnchor >= atIndex)
		fAnchor++;
	_Relayout(atIndex);
	// The new row and every row it pushed down.
	BRect bounds = Bounds();
	Invalidate(BRect(bounds.left, item->fTop, bounds.right,
		atIndex == CountItems() - 1 ? item->fTop + item->Height() - 1 : bounds.bottom));
	_FixupScrollBar();
	return true;
}

bool BListView::RemoveItem(BListItem* item)
{
	int32 index = IndexOf(item);
	return index >= 0 && RemoveItem(index) != nullptr;
}

BListItem* BListView::RemoveItem(int32 index)
{
	BListItem* item = ItemAt(index);
	if (item == nullptr)
		return nullptr;
	bool wasSelected = item->IsSelected();
	BRect bounds = Bounds();
	float top = item->fTop;
	fItems.erase(fItems.begin() + index);
	if (item->fList == this)
		item->fList = nullptr;
	// A row taken out is no longer selected, so that it comes back unselected elsewhere.
	item->Deselect();
	if (fAnchor == index)
		fAnchor = -1;
	else if (fAnchor > index)
		fAnchor--;
	_Relayout(index);
	Invalidate(BRect(bounds.left, top, bounds.right, bounds.bottom));
	_FixupScrollBar();
	if (wasSelected)
		_SelectionChanged();
	return item;
}

void BListView::MakeEmpty()
{
	if (fItems.empty())
		return;
	bool hadSelection = false;
	for (BListItem* item : fItems) {
		hadSelection |= item->IsSelected();
		item->Deselect();
		if (item->fList == this)
			item->fList = nullptr;
	}
	fItems.clear();
	fAnchor = -1;
	Invalidate();
	_FixupScrollBar();
	if (hadSelection)
		_SelectionChanged();
}

BListItem* BListView::ItemAt(int32 index) const
{
	return index >= 0 && index < CountItems() ? fItems[index] : nullptr;
}

int32 BListView::IndexOf(BListItem* item) const
{
	auto found = std::find(fItems.begin(), fItems.end(), item);
	return found != fItems.end() ? (int32)(found - fItems.begin()) : -1;
}

int32 BListView::IndexOf(BPoint point) const
{
	if (point.y < 0 || point.y >= _DataHeight())
		return -1;
	// The last row whose top is at or above the point.
	auto after = std::upper_bound(fItems.begin(), fItems.end(), point.y,
		[](float y, const BListItem* item) { return y < item->fTop; });
	return (int32)(after - fItems.begin()) - 1;
}

BRect BListView::ItemFrame(int32 index) const
{
	BListItem* item = ItemAt(index);
	if (item == nullptr)
		return BRect();
	BRect bounds = Bounds();
	return BRect(bounds.left, item->fTop, bounds.right, item->fTop + item->Height() - 1);
}

void BListView::InvalidateItem(int32 index)
{
	if (ItemAt(index) != nullptr)
		Invalidate(ItemFrame(index));
}

void BListView::_Relayout(int32 index)
{
	float top = 0;
	if (index > 0 && index <= CountItems())
		top = fItems[index - 1]->fTop + fItems[index - 1]->Height();
	for (int32 i = std::max(index, (int32)0); i < CountItems(); i++) {
		fItems[i]->fTop = top;
		top += fItems[i]->Height();
	}
}

float BListView::_DataHeight() const
{
	return fItems.empty() ? 0 : fItems.back()->fTop + fItems.back()->Height();
}

void BListView::_FixupScrollBar()
{
	BScrollBar* bar = ScrollBar(B_VERTICAL);
	if (bar == nullptr)
		return;
	float visible = Bounds().Height() + 1;
	float data = _DataHeight();
	bar->SetSteps(fItems.empty() ? kDefaultRowHeight : fItems.front()->Height(), visible);
	bar->SetProportion(data > visible ? visible / data : 1);
	bar->SetRange(0, std::max(0.0f, data - visible));
}

// ---- selection ----

void BListView::SetListType(list_view_type type)
{
	fListType = type;
	// A single-selection list keeps only its first selected row.
	if (type == B_SINGLE_SELECTION_LIST) {
		int32 first = CurrentSelection();
		if (first >= 0 && _DeselectAll(first))
			_SelectionChanged();
	}
}

bool BListView::_Select(int32 index, bool extend)
{
	BListItem* item = ItemAt(index);
	if (item == nullptr)
		return false;
	bool changed = false;
	if (!extend || fListType == B_SINGLE_SELECTION_LIST)
		changed = _DeselectAll(index);
	fAnchor = index;
	if (!item->IsSelected()) {
		item->Select();
		InvalidateItem(index);
		changed = true;
	}
	return changed;
}

bool BListView::_DeselectAll(int32 except)
{
	bool changed = false;
	for (int32 i = 0; i < CountItems(); i++) {
		if (i != except && fItems[i]->IsSelected()) {
			fItems[i]->Deselect();
			InvalidateItem(i);
			changed = true;
		}
	}
	return changed;
}

void BListView::Select(int32 index, bool extend)
{
	if (_Select(index, extend))
		_SelectionChanged();
}

void BListView::Deselect(int32 index)
{
	BListItem* item = ItemAt(index);
	if (item == nullptr || !item->IsSelected())
		return;
	item->Deselect();
	InvalidateItem(index);
	_SelectionChanged();
}

void BListView::DeselectAll()
{
	if (_DeselectAll(-1))
		_SelectionChanged();
}

bool BListView::IsItemSelected(int32 index) const
{
	BListItem* item = ItemAt(index);
	return item != nullptr && item->IsSelected();
}

int32 BListView::CurrentSelection(int32 index) const
{
	for (int32 i = 0; i < CountItems(); i++) {
		if (fItems[i]->IsSelected() && index-- == 0)
			return i;
	}
	return -1;
}

void BListView::ScrollToSelection()
{
	int32 index = CurrentSelection();
	if (index < 0)
		return;
	BRect frame = ItemFrame(index);
	BRect bounds = Bounds();
	if (frame.top < bounds.top)
		ScrollTo(bounds.left, frame.top);
	else if (frame.bottom > bounds.bottom)
		ScrollTo(bounds.left, std::max(0.0f, frame.bottom - bounds.Height()));
}

void BListView::_KeySelect(int32 index)
{
	index = std::clamp(index, (int32)0, CountItems() - 1);
	if (CountItems() == 0)
		return;
	bool changed = _Select(index, false);
	ScrollToSelection();
	if (changed)
		_SelectionChanged();
}

void BListView::SelectionChanged()
{
}

void BListView::_SelectionChanged()
{
	// The message first: the hook may delete the list.
	if (fSelectionMessage != nullptr)
		Invoke(fSelectionMessage);
	SelectionChanged();
}

void BListView::SetSelectionMessage(BMessage* message)
{
	if (message == fSelectionMessage)
		return;
	delete fSelectionMessage;
	fSelectionMessage = message;
}

status_t BListView::Invoke(BMessage* message)
{
	if (message == nullptr)
		message = Message();
	if (message == nullptr)
		return B_BAD_VALUE;
	BMessage copy(*message);
	copy.AddInt64("when", system_time());
	copy.AddPointer("source", this);
	for (int32 i = 0; i < CountItems(); i++) {
		if (fItems[i]->IsSelected())
			copy.AddInt32("index", i);
	}
	return BInvoker::Invoke(&copy);
}

void BListView::_HighlightBorder(bool highlighted)
{
	auto* scrollView = dynamic_cast<BScrollView*>(Parent());
	if (scrollView != nullptr && scrollView->Target() == this)
		scrollView->SetBorderHighlighted(highlighted);
}
