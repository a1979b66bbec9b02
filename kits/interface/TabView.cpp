#include "TabView.h"

#include "ControlLook.h"
#include "ViewHandle.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace BPrivate;

namespace {

// Where the first tab starts, how wide a tab is as usual, and the room beside a label in tabs
// measured from their labels. The platform documents the widths only by their names; these are
// our reading of its look.
constexpr float kTabOffset = 6;
constexpr float kUsualTabWidth = 100;
constexpr float kLabelPadding = 10;
// Tabs behind the selected one stand this much lower.
constexpr float kBackTabDrop = 2;
// Each scroll arrow at the end of a row of tabs too wide for the view.
constexpr float kArrowWidth = 16;

rgb_color BaseColor(const BView* view)
{
	rgb_color color = view->ViewColor();
	return color == B_TRANSPARENT_COLOR ? ui_color(B_PANEL_BACKGROUND_COLOR) : color;
}

} // namespace

// ---- BTab ----

BTab::BTab(BView* contents) : fView(contents)
{
}

BTab::~BTab()
{
	if (fTabView != nullptr)
		fTabView->RemoveTab(fTabView->_IndexOf(this));
	BView* view = fView;
	fView = nullptr;
	if (view != nullptr) {
		view->RemoveSelf();
		delete view;
	}
}

const char* BTab::Label() const
{
	if (fHasLabel)
		return fLabel.c_str();
	return fView != nullptr ? fView->Name() : nullptr;
}

void BTab::SetLabel(const char* label)
{
	fHasLabel = label != nullptr;
	fLabel = label != nullptr ? label : "";
	if (fTabView != nullptr)
		fTabView->_TabsChanged();
}

// The selected state is set before the page is attached and cleared before it is detached, so
// that a page hook selecting another tab meanwhile finds the states as they will be.
void BTab::Select(BView* owner)
{
	fSelected = true;
	if (fView != nullptr && owner != nullptr && fView->Parent() == nullptr)
		owner->AddChild(fView);
}

void BTab::Deselect()
{
	fSelected = false;
	if (fView != nullptr)
		fView->RemoveSelf();
}

void BTab::SetView(BView* view)
{
	if (view == fView)
		return;
	BView* old = fView;
	fView = view;
	if (old != nullptr) {
		old->RemoveSelf();
		delete old;
	}
	if (fSelected && fTabView != nullptr)
		Select(fTabView->ContainerView());
	if (fTabView != nullptr)
		fTabView->_TabsChanged();
}

void BTab::DrawLabel(BView* owner, BRect frame)
{
	const char* label = Label();
	if (label == nullptr || label[0] == '\0')
		return;
	rgb_color base = BaseColor(owner);
	float x = std::floor(frame.left + (frame.Width() + 1 - owner->StringWidth(label)) / 2);
	owner->SetLowColor(base);
	owner->SetHighColor(LookText(base, true));
	owner->DrawString(label, BPoint(x, CenteredBaseline(owner, frame)));
}

// A tab is open at the bottom: the box's top edge runs below the tabs behind and leaves a gap
// under the selected one.
void BTab::DrawTab(BView* owner, BRect frame, tab_position position, bool)
{
	rgb_color base = BaseColor(owner);
	BRect rect = frame;
	if (position != B_TAB_FRONT)
		rect.top += kBackTabDrop;
	owner->SetHighColor(base);
	owner->FillRect(BRect(rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom));
	owner->SetHighColor(LookShine());
	owner->StrokeLine(BPoint(rect.left, rect.bottom), BPoint(rect.left, rect.top + 2));
	owner->StrokeLine(BPoint(rect.left + 1, rect.top + 1), BPoint(rect.left + 2, rect.top));
	owner->StrokeLine(BPoint(rect.left + 2, rect.top), BPoint(rect.right - 2, rect.top));
	owner->SetHighColor(LookShadow(base));
	owner->StrokeLine(BPoint(rect.right - 1, rect.top + 1), BPoint(rect.right - 1, rect.bottom));
	owner->SetHighColor(LookFrame(base, true));
	owner->StrokeLine(BPoint(rect.right - 1, rect.top), BPoint(rect.right, rect.top + 1));
	owner->StrokeLine(BPoint(rect.right, rect.top + 2), BPoint(rect.right, rect.bottom));
	DrawLabel(owner, rect);
}

// ---- BTabView ----

BTabView::BTabView(BRect frame, const char* name, button_width width, uint32 resizingMode,
	uint32 flags)
	: BView(frame, name, resizingMode, flags),
	  fTabWidth(width)
{
	SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	SetLowColor(ViewColor());
	// A line of the font with 4 points above and below it.
	font_height height;
	GetFontHeight(&height);
	fTabHeight = std::ceil(height.ascent + height.descent + height.leading) + 8;
	// Below the tabs, the width and height of the rest; transparent, so that the margin around
	// a page shows the tab view and its box.
	BRect bounds = Bounds();
	fContainer = new BView(BRect(bounds.left, bounds.top + fTabHeight, bounds.right, bounds.bottom),
		"view container", B_FOLLOW_ALL_SIDES, 0);
	fContainer->SetViewColor(B_TRANSPARENT_COLOR);
	AddChild(fContainer);
}

BTabView::~BTabView()
{
	// Out of the window first, so that the page shown hears of it as in any removal, before
	// the tabs go and take their pages with them.
	RemoveSelf();
	std::vector<BTab*> tabs;
	tabs.swap(fTabs);
	fSelection = -1;
	fChanges++;
	for (BTab* tab : tabs) {
		tab->fTabView = nullptr;
		delete tab;
	}
}

void BTabView::AddTab(BView* target, BTab* tab)
{
	if (tab == nullptr)
		tab = new BTab(target);
	else if (target != nullptr)
		tab->SetView(target);
	if (tab->fTabView != nullptr) {
		fprintf(stderr, "BTabView::AddTab: the tab \"%s\" is in a tab view already\n",
			tab->Label() != nullptr ? tab->Label() : "");
		return;
	}
	tab->fTabView = this;
	fTabs.push_back(tab);
	_TabsChanged();
	if (fTabs.size() == 1)
		Select(0);
}

BTab* BTabView::RemoveTab(int32 index)
{
	if (index < 0 || index >= CountTabs())
		return nullptr;
	BTab* tab = fTabs[index];
	fTabs.erase(fTabs.begin() + index);
	tab->fTabView = nullptr;
	bool wasSelected = index == fSelection;
	if (fSelection > index)
		fSelection--;
	else if (wasSelected)
		fSelection = -1;
	_TabsChanged();
	uint32 change = fChanges;
	ViewHandle self(this);
	tab->Deselect();
	// A hook of the page deleted the tab view, took it out of its window, or changed the tabs.
	if ((self.IsSet() && !self) || fChanges != change)
		return tab;
	if (wasSelected && !fTabs.empty())
		Select(std::min(index, CountTabs() - 1));
	return tab;
}

BTab* BTabView::TabAt(int32 index) const
{
	if (index < 0 || index >= CountTabs())
		return nullptr;
	return fTabs[index];
}

BView* BTabView::ViewForTab(int32 index) const
{
	BTab* tab = TabAt(index);
	return tab != nullptr ? tab->View() : nullptr;
}

int32 BTabView::_IndexOf(const BTab* tab) const
{
	auto where = std::find(fTabs.begin(), fTabs.end(), tab);
	return where != fTabs.end() ? (int32)(where - fTabs.begin()) : -1;
}

// While the old page is detached nothing is selected; if its hooks select a tab, change the
// tabs, or delete the tab view or take it out of its window, this switch ends there and what the
// hook did stands.
void BTabView::Select(int32 index)
{
	if (index < 0 || index >= CountTabs() || index == fSelection)
		return;
	BTab* old = TabAt(fSelection);
	fSelection = -1;
	uint32 change = ++fChanges;
	_InvalidateTabs();
	if (old != nullptr) {
		ViewHandle self(this);
		old->Deselect();
		if ((self.IsSet() && !self) || fChanges != change)
			return;
	}
	fSelection = index;
	fTabs[index]->Select(fContainer);
}

void BTabView::SetTabWidth(button_width width)
{
	if (width == fTabWidth)
		return;
	fTabWidth = width;
	_TabsChanged();
}

void BTabView::SetTabHeight(float height)
{
	if (height == fTabHeight)
		return;
	// The container keeps its bottom and takes the rest below the tabs.
	float dy = height - fTabHeight;
	fTabHeight = height;
	fContainer->MoveBy(0, dy);
	fContainer->ResizeBy(0, -dy);
	_TabsChanged();
	Invalidate();
}

BRect BTabView::TabFrame(int32 index) const
{
	const std::vector<BRect>& frames = _Frames();
	if (index < 0 || index >= (int32)frames.size())
		return BRect();
	return frames[index].OffsetByCopy(-_ScrollOffset(), 0);
}

bool BTabView::_Overflows() const
{
	const std::vector<BRect>& frames = _Frames();
	return !frames.empty() && frames.back().right > Bounds().right;
}

BRect BTabView::_ArrowFrame(bool previous) const
{
	BRect bounds = Bounds();
	float right = previous ? bounds.right - kArrowWidth : bounds.right;
	return BRect(right - kArrowWidth + 1, bounds.top + kBackTabDrop, right,
		bounds.top + fTabHeight - 1);
}

int32 BTabView::_FirstShown() const
{
	if (!_Overflows()) {
		fFirstShown = 0;
		return 0;
	}
	const std::vector<BRect>& frames = _Frames();
	int32 count = (int32)frames.size();
	float room = _ArrowFrame(true).left - 1;
	// The width the tabs from `first` to `last` take, starting where the first tab starts.
	auto fits = [&](int32 first, int32 last) {
		return frames[last].right - frames[first].left + frames[0].left <= room;
	};
	int32 first = std::clamp(fFirstShown, (int32)0, count - 1);
	if (fSelection >= 0) {
		first = std::min(first, fSelection);
		while (first < fSelection && !fits(first, fSelection))
			first++;
	}
	// No empty room at the end while tabs before it are hidden.
	while (first > 0 && fits(first - 1, count - 1))
		first--;
	fFirstShown = first;
	return first;
}

float BTabView::_ScrollOffset() const
{
	int32 first = _FirstShown();
	const std::vector<BRect>& frames = _Frames();
	return first > 0 ? frames[first].left - frames[0].left : 0;
}

// A tab is drawn when it lies wholly between the row's start and the arrows; the first one shown
// always is, even when it alone is wider than that room.
bool BTabView::_IsShown(int32 index) const
{
	if (!_Overflows())
		return true;
	int32 first = _FirstShown();
	if (index < first)
		return false;
	return index == first || TabFrame(index).right < _ArrowFrame(true).left;
}

const std::vector<BRect>& BTabView::_Frames() const
{
	if (fFramesValid)
		return fFrames;
	fFrames.clear();
	float widest = 0;
	if (fTabWidth == B_WIDTH_FROM_WIDEST) {
		for (BTab* tab : fTabs)
			widest = std::max(widest, StringWidth(tab->Label() != nullptr ? tab->Label() : ""));
	}
	// Tabs follow each other edge on edge, whole points wide.
	float left = Bounds().left + kTabOffset;
	for (BTab* tab : fTabs) {
		float width = kUsualTabWidth;
		if (fTabWidth == B_WIDTH_FROM_WIDEST)
			width = std::ceil(widest) + 2 * kLabelPadding;
		else if (fTabWidth == B_WIDTH_FROM_LABEL)
			width = std::ceil(StringWidth(tab->Label() != nullptr ? tab->Label() : ""))
				+ 2 * kLabelPadding;
		fFrames.push_back(BRect(left, Bounds().top, left + width, Bounds().top + fTabHeight));
		left += width;
	}
	fFramesValid = true;
	return fFrames;
}

void BTabView::_TabsChanged()
{
	fChanges++;
	fFramesValid = false;
	_InvalidateTabs();
}

// The tabs and the box's top edge below them.
void BTabView::_InvalidateTabs()
{
	BRect strip = Bounds();
	strip.bottom = strip.top + fTabHeight;
	Invalidate(strip);
}

void BTabView::SetFont(const BFont* font, uint32 mask)
{
	BView::SetFont(font, mask);
	_TabsChanged();
}

void BTabView::Draw(BRect)
{
	DrawBox(DrawTabs());
}

BRect BTabView::DrawTabs()
{
	const std::vector<BRect>& frames = _Frames();
	// The selected tab last, over the edges of its neighbours.
	for (int32 i = 0; i < (int32)frames.size(); i++) {
		if (i != fSelection && _IsShown(i))
			fTabs[i]->DrawTab(this, TabFrame(i), i == 0 ? B_TAB_FIRST : B_TAB_ANY);
	}
	BRect selected = TabFrame(fSelection);
	if (selected.IsValid())
		fTabs[fSelection]->DrawTab(this, selected, B_TAB_FRONT);
	if (_Overflows()) {
		_DrawArrow(_ArrowFrame(true), true, fSelection > 0);
		_DrawArrow(_ArrowFrame(false), false, fSelection < CountTabs() - 1);
	}
	return selected;
}

void BTabView::_DrawArrow(BRect frame, bool previous, bool enabled)
{
	rgb_color base = BaseColor(this);
	SetHighColor(base);
	FillRect(frame);
	DrawBevel(this, frame, LookShine(), LookShadow(base));
	SetHighColor(LookText(base, enabled));
	DrawArrowHead(this, frame, B_HORIZONTAL, previous);
}

void BTabView::DrawBox(BRect selectedTabRect)
{
	rgb_color base = BaseColor(this);
	BRect rect = Bounds();
	rect.top += fTabHeight;
	SetHighColor(LookShine());
	StrokeLine(rect.LeftBottom(), rect.LeftTop());
	if (selectedTabRect.IsValid()) {
		if (selectedTabRect.left > rect.left)
			StrokeLine(rect.LeftTop(), BPoint(selectedTabRect.left, rect.top));
		StrokeLine(BPoint(selectedTabRect.right, rect.top), rect.RightTop());
	} else {
		StrokeLine(rect.LeftTop(), rect.RightTop());
	}
	SetHighColor(LookShadow(base));
	StrokeLine(BPoint(rect.right - 1, rect.top + 1), BPoint(rect.right - 1, rect.bottom - 1));
	StrokeLine(BPoint(rect.left + 1, rect.bottom - 1), BPoint(rect.right - 1, rect.bottom - 1));
	SetHighColor(LookFrame(base, true));
	StrokeLine(rect.RightTop(), rect.RightBottom());
	StrokeLine(rect.LeftBottom(), rect.RightBottom());
}

void BTabView::MouseDown(BPoint where)
{
	if (_Overflows()) {
		if (_ArrowFrame(true).Contains(where)) {
			Select(fSelection - 1);
			return;
		}
		if (_ArrowFrame(false).Contains(where)) {
			Select(fSelection + 1);
			return;
		}
	}
	for (int32 i = 0; i < CountTabs(); i++) {
		if (_IsShown(i) && TabFrame(i).Contains(where)) {
			Select(i);
			return;
		}
	}
}

void BTabView::KeyDown(const char* bytes, int32 numBytes)
{
	if (numBytes == 1 && (bytes[0] == B_LEFT_ARROW || bytes[0] == B_RIGHT_ARROW)) {
		Select(fSelection + (bytes[0] == B_LEFT_ARROW ? -1 : 1));
		return;
	}
	BView::KeyDown(bytes, numBytes);
}

void BTabView::FrameResized(float, float)
{
	// The box runs along the edges, and a narrower row may need its arrows.
	Invalidate();
}
