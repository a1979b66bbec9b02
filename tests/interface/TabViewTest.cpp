// Tab views: which page is in the window after each selection, by program and by click, tab
// widths, who deletes tabs and pages, pages whose hooks switch tabs or delete views, and the
// rebuild of a whole tab view the way the function box does it. Under AddressSanitizer any
// touch of a deleted tab or page fails.
#include "WindowTestSupport.h"

#include <Box.h>
#include <Button.h>
#include <TabView.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace interface_test;
using BPrivate::WindowAccess;

namespace {

// What happened to the pages and tabs of one case, by label.
struct Ledger {
	std::map<std::string, int32> attached;
	std::map<std::string, int32> detached;
	std::map<std::string, int32> pagesDeleted;
	std::map<std::string, int32> tabsDeleted;
};

// A page that counts its attachments and may act in its hooks.
class Page : public BView {
public:
	Page(Ledger* ledger, const char* name, BRect frame, rgb_color color)
		: BView(frame, name, B_FOLLOW_ALL_SIDES, B_WILL_DRAW),
		  fLedger(ledger)
	{
		SetViewColor(color);
	}
	~Page() override { fLedger->pagesDeleted[Name()]++; }

	void AttachedToWindow() override
	{
		fLedger->attached[Name()]++;
		if (fOnAttached)
			std::exchange(fOnAttached, nullptr)();
	}
	void DetachedFromWindow() override
	{
		fLedger->detached[Name()]++;
		if (fOnDetached)
			std::exchange(fOnDetached, nullptr)();
	}

	Ledger* fLedger;
	// Each runs once, at the next attachment or detachment.
	std::function<void()> fOnAttached;
	std::function<void()> fOnDetached;
};

class CountedTab : public BTab {
public:
	CountedTab(Ledger* ledger, const char* name) : fLedger(ledger), fName(name) {}
	~CountedTab() override { fLedger->tabsDeleted[fName]++; }

	Ledger* fLedger;
	std::string fName;
};

const char* const kNames[] = {"first", "second", "third"};
const rgb_color kColors[] = {{200, 40, 40, 255}, {40, 200, 40, 255}, {40, 40, 200, 255}};

class TabViewTest : public testing::Test {
protected:
	void SetUp() override
	{
		fWindow = new RecordingWindow(BRect(100, 100, 500, 400));
		fBox = new BBox(fWindow->Bounds(), "box", B_FOLLOW_ALL_SIDES);
		fWindow->AddChild(fBox);
		fWindow->Show();
	}

	void TearDown() override
	{
		if (fWindow != nullptr)
			Close(fWindow);
	}

	// The tab view the program builds: pages inset by 5 and as high as the rest below the tabs,
	// added with tabs of their own, labels set afterwards.
	BTabView* Build(int32 count = 3, bool attachFirst = true)
	{
		auto* tabView = new BTabView(BRect(8, 20, 392, 290), "tabs", B_WIDTH_AS_USUAL,
			B_FOLLOW_ALL_SIDES);
		if (attachFirst)
			fBox->AddChild(tabView);
		BRect page = tabView->Bounds().InsetByCopy(5, 5);
		page.bottom -= tabView->TabHeight();
		for (int32 i = 0; i < count; i++) {
			fPages[i] = new Page(&fLedger, kNames[i], page, kColors[i]);
			auto* tab = new CountedTab(&fLedger, kNames[i]);
			tabView->AddTab(fPages[i], tab);
			tab->SetLabel(kNames[i]);
		}
		if (!attachFirst)
			fBox->AddChild(tabView);
		return tabView;
	}

	// Exactly the selected tab's page is in the window, the others are not.
	void ExpectOnlySelectedAttached(BTabView* tabView)
	{
		int32 selection = tabView->Selection();
		EXPECT_EQ(tabView->ContainerView()->CountChildren(), selection >= 0 ? 1 : 0);
		for (int32 i = 0; i < tabView->CountTabs(); i++) {
			BTab* tab = tabView->TabAt(i);
			EXPECT_EQ(tab->IsSelected(), i == selection) << tab->Label();
			EXPECT_EQ(tab->View()->Window() != nullptr, i == selection) << tab->Label();
		}
	}

	rgb_color PixelOfPage(BTabView* tabView)
	{
		BPoint middle = tabView->ContainerView()->ConvertToWindow(BPoint(100, 100));
		return WindowAccess::ReadPixel(fWindow, middle);
	}

	RecordingWindow* fWindow = nullptr;
	BBox* fBox = nullptr;
	Ledger fLedger;
	Page* fPages[3] = {};
};

struct SwitchCase {
	const char* name;
	bool attachFirst;
	std::vector<int32> selections;
	int32 expectedSelection;
	std::vector<int32> attached;
	std::vector<int32> detached;
};

void PrintTo(const SwitchCase& item, std::ostream* out)
{
	*out << item.name;
}

class TabSwitchTest : public TabViewTest, public testing::WithParamInterface<SwitchCase> {};

// Each selection detaches the page shown and attaches the new one, once each; the selected one
// again, or an index out of range, changes nothing.
TEST_P(TabSwitchTest, Selections_AttachAndDetachThePagesOnceEach)
{
	const SwitchCase& item = GetParam();
	WithLock(fWindow, [&] {
		BTabView* tabView = Build(3, item.attachFirst);
		for (int32 index : item.selections)
			tabView->Select(index);
		EXPECT_EQ(tabView->Selection(), item.expectedSelection);
		for (int32 i = 0; i < 3; i++) {
			EXPECT_EQ(fLedger.attached[kNames[i]], item.attached[i]) << kNames[i];
			EXPECT_EQ(fLedger.detached[kNames[i]], item.detached[i]) << kNames[i];
		}
		ExpectOnlySelectedAttached(tabView);
		EXPECT_EQ(PixelOfPage(tabView), kColors[item.expectedSelection]);
	});
}

INSTANTIATE_TEST_SUITE_P(Sequences, TabSwitchTest,
	testing::Values(SwitchCase{"FirstTabShownAtOnce", true, {}, 0, {1, 0, 0}, {0, 0, 0}},
		SwitchCase{"TabsAddedBeforeAttaching", false, {}, 0, {1, 0, 0}, {0, 0, 0}},
		SwitchCase{"SelectedAgain", true, {0, 0}, 0, {1, 0, 0}, {0, 0, 0}},
		SwitchCase{"OutOfRange", true, {3, -1}, 0, {1, 0, 0}, {0, 0, 0}},
		SwitchCase{"ThereAndBack", true, {1, 2, 0}, 0, {2, 1, 1}, {1, 1, 1}},
		SwitchCase{"EachTwice", true, {1, 0, 1, 2, 1}, 1, {2, 3, 1}, {2, 2, 1}}),
	[](const testing::TestParamInfo<SwitchCase>& info) { return std::string(info.param.name); });

TEST_F(TabViewTest, ClickOnATab_SelectsIt_ClickBesideTheTabsDoesNot)
{
	BTabView* tabView = nullptr;
	BPoint third, beside;
	WithLock(fWindow, [&] {
		tabView = Build();
		BRect frame = tabView->TabFrame(2);
		third = tabView->ConvertToWindow(BPoint((frame.left + frame.right) / 2, frame.bottom - 3));
		beside = tabView->ConvertToWindow(BPoint(frame.right + 20, frame.bottom - 3));
	});
	Click(fWindow, third);
	ASSERT_TRUE(WaitIdle(fWindow));
	WithLock(fWindow, [&] {
		EXPECT_EQ(tabView->Selection(), 2);
		EXPECT_EQ(fLedger.attached["third"], 1);
		EXPECT_EQ(fLedger.detached["first"], 1);
		ExpectOnlySelectedAttached(tabView);
	});
	Click(fWindow, beside);
	ASSERT_TRUE(WaitIdle(fWindow));
	WithLock(fWindow, [&] {
		EXPECT_EQ(tabView->Selection(), 2);
		EXPECT_EQ(PixelOfPage(tabView), kColors[2]);
	});
}

struct WidthCase {
	const char* name;
	button_width width;
};

void PrintTo(const WidthCase& item, std::ostream* out)
{
	*out << item.name;
}

class TabWidthTest : public TabViewTest, public testing::WithParamInterface<WidthCase> {};

// Tabs follow each other edge on edge, as high as TabHeight; as usual they all have one width,
// from the widest they are all as wide as the widest label with room beside it, from the label
// each fits its own. A longer label measures them again.
TEST_P(TabWidthTest, Frames_FollowTheWidthRuleAndTheLabels)
{
	WithLock(fWindow, [&] {
		BTabView* tabView = Build();
		tabView->SetTabWidth(GetParam().width);
		EXPECT_EQ(tabView->TabWidth(), GetParam().width);
		for (const char* longer : {(const char*)nullptr, "a label far wider than the others"}) {
			if (longer != nullptr)
				tabView->TabAt(1)->SetLabel(longer);
			float widest = 0;
			for (int32 i = 0; i < 3; i++)
				widest = std::max(widest, tabView->StringWidth(tabView->TabAt(i)->Label()));
			float usual = tabView->TabFrame(0).Width();
			for (int32 i = 0; i < 3; i++) {
				BRect frame = tabView->TabFrame(i);
				float label = tabView->StringWidth(tabView->TabAt(i)->Label());
				EXPECT_EQ(frame.top, 0);
				EXPECT_EQ(frame.bottom, tabView->TabHeight());
				if (i > 0) {
					EXPECT_EQ(frame.left, tabView->TabFrame(i - 1).right);
				}
				EXPECT_EQ(frame.Width(), std::floor(frame.Width())) << "whole points";
				switch (GetParam().width) {
					case B_WIDTH_AS_USUAL:
						EXPECT_EQ(frame.Width(), usual);
						break;
					case B_WIDTH_FROM_WIDEST:
						EXPECT_EQ(frame.Width(), std::ceil(widest) + 20) << i;
						break;
					case B_WIDTH_FROM_LABEL:
						EXPECT_EQ(frame.Width(), std::ceil(label) + 20) << i;
						break;
				}
			}
		}
		EXPECT_FALSE(tabView->TabFrame(3).IsValid());
	});
}

INSTANTIATE_TEST_SUITE_P(Rules, TabWidthTest,
	testing::Values(WidthCase{"AsUsual", B_WIDTH_AS_USUAL},
		WidthCase{"FromWidest", B_WIDTH_FROM_WIDEST}, WidthCase{"FromLabel", B_WIDTH_FROM_LABEL}),
	[](const testing::TestParamInfo<WidthCase>& info) { return std::string(info.param.name); });

TEST_F(TabViewTest, TabHeight_FitsTheFont_AndSetTabHeightMovesTheContainer)
{
	WithLock(fWindow, [&] {
		BTabView* tabView = Build();
		font_height height;
		tabView->GetFontHeight(&height);
		EXPECT_GE(tabView->TabHeight(), std::ceil(height.ascent + height.descent));
		EXPECT_EQ(tabView->ContainerView()->Frame().top, tabView->TabHeight());
		EXPECT_EQ(tabView->ContainerView()->Frame().bottom, tabView->Bounds().bottom);
		tabView->SetTabHeight(30);
		EXPECT_EQ(tabView->TabHeight(), 30);
		EXPECT_EQ(tabView->ContainerView()->Frame().top, 30);
		EXPECT_EQ(tabView->ContainerView()->Frame().bottom, tabView->Bounds().bottom);
		EXPECT_EQ(tabView->TabFrame(2).bottom, 30);
	});
}

TEST_F(TabViewTest, TabWithoutLabel_ShowsItsViewsName)
{
	WithLock(fWindow, [&] {
		BTabView* tabView = Build(0);
		tabView->AddTab(new Page(&fLedger, "named page", BRect(0, 0, 10, 10), kColors[0]));
		EXPECT_STREQ(tabView->TabAt(0)->Label(), "named page");
		tabView->TabAt(0)->SetLabel("given");
		EXPECT_STREQ(tabView->TabAt(0)->Label(), "given");
		EXPECT_EQ(tabView->ViewForTab(0)->Window(), fWindow);
	});
}

enum class Removal { kRemoveThenDelete, kDeleteAttached, kCloseWindow };

class TabOwnershipTest : public TabViewTest, public testing::WithParamInterface<Removal> {};

// However the tab view goes, each tab and each page goes with it exactly once, the page shown
// detached first; a page's own children go with the page.
TEST_P(TabOwnershipTest, TabViewGoes_TabsAndPagesAreDeletedOnce)
{
	WithLock(fWindow, [&] {
		BTabView* tabView = Build();
		tabView->Select(1);
		fPages[0]->AddChild(new BButton(BRect(8, 8, 138, 28), "", "Button", new BMessage(500)));
		if (GetParam() == Removal::kRemoveThenDelete) {
			tabView->RemoveSelf();
			EXPECT_EQ(fLedger.detached["second"], 1);
			delete tabView;
		} else if (GetParam() == Removal::kDeleteAttached) {
			delete tabView;
		}
	});
	if (GetParam() == Removal::kCloseWindow) {
		// Returns once the window's thread has ended and the window is deleted.
		Close(fWindow);
		fWindow = nullptr;
	}
	for (const char* name : kNames) {
		EXPECT_EQ(fLedger.pagesDeleted[name], 1) << name;
		EXPECT_EQ(fLedger.tabsDeleted[name], 1) << name;
	}
	EXPECT_EQ(fLedger.detached["second"], 1);
	EXPECT_EQ(fLedger.detached["first"], 1);
}

INSTANTIATE_TEST_SUITE_P(Ways, TabOwnershipTest,
	testing::Values(Removal::kRemoveThenDelete, Removal::kDeleteAttached, Removal::kCloseWindow),
	[](const testing::TestParamInfo<Removal>& info) {
		switch (info.param) {
			case Removal::kRemoveThenDelete:
				return std::string("RemovedThenDeleted");
			case Removal::kDeleteAttached:
				return std::string("DeletedWhileAttached");
			case Removal::kCloseWindow:
				return std::string("WindowClosed");
		}
		return std::string();
	});

TEST_F(TabViewTest, RemoveTab_GivesTheTabBack_AndSelectsTheNextOne)
{
	WithLock(fWindow, [&] {
		BTabView* tabView = Build();
		tabView->Select(1);
		BTab* removed = tabView->RemoveTab(1);
		ASSERT_NE(removed, nullptr);
		EXPECT_EQ(tabView->CountTabs(), 2);
		EXPECT_EQ(tabView->Selection(), 1);
		EXPECT_STREQ(tabView->TabAt(1)->Label(), "third");
		EXPECT_EQ(fPages[1]->Window(), nullptr);
		ExpectOnlySelectedAttached(tabView);
		EXPECT_EQ(fLedger.pagesDeleted["second"], 0);
		EXPECT_EQ(tabView->RemoveTab(5), nullptr);

		// A tab before the selection: the selection keeps its tab.
		delete tabView->RemoveTab(0);
		EXPECT_EQ(tabView->Selection(), 0);
		EXPECT_STREQ(tabView->TabAt(0)->Label(), "third");
		// Deleting a tab still in the view takes it out first.
		delete tabView->TabAt(0);
		EXPECT_EQ(tabView->CountTabs(), 0);
		EXPECT_EQ(tabView->Selection(), -1);
		ExpectOnlySelectedAttached(tabView);

		delete removed;
		delete tabView;
	});
	for (const char* name : kNames) {
		EXPECT_EQ(fLedger.pagesDeleted[name], 1) << name;
		EXPECT_EQ(fLedger.tabsDeleted[name], 1) << name;
	}
}

// A hook of a page acts while the tab view switches to tab 1 from tab 0.
struct HookCase {
	const char* name;
	std::function<void(TabViewTest*, BTabView*, Page**, BTabView**)> arrange;
	// -2: the tab view is gone.
	int32 expectedSelection;
	std::vector<int32> attached;
};

void PrintTo(const HookCase& item, std::ostream* out)
{
	*out << item.name;
}

class TabHookTest : public TabViewTest, public testing::WithParamInterface<HookCase> {};

TEST_P(TabHookTest, PageHookActsDuringASwitch_TheTabViewStaysConsistent)
{
	const HookCase& item = GetParam();
	WithLock(fWindow, [&] {
		BTabView* tabView = Build();
		BTabView* alive = tabView;
		item.arrange(this, tabView, fPages, &alive);
		tabView->Select(1);
		if (item.expectedSelection == -2) {
			EXPECT_EQ(alive, nullptr);
			EXPECT_EQ(fBox->CountChildren(), 0);
		} else {
			ASSERT_EQ(alive, tabView);
			EXPECT_EQ(tabView->Selection(), item.expectedSelection);
			ExpectOnlySelectedAttached(tabView);
		}
		for (int32 i = 0; i < 3; i++)
			EXPECT_EQ(fLedger.attached[kNames[i]], item.attached[i]) << kNames[i];
		if (alive != nullptr)
			delete alive;
	});
	for (const char* name : kNames) {
		EXPECT_EQ(fLedger.pagesDeleted[name], 1) << name;
		EXPECT_EQ(fLedger.tabsDeleted[name], 1) << name;
	}
}

INSTANTIATE_TEST_SUITE_P(Hooks, TabHookTest,
	testing::Values(HookCase{"AttachedSelectsAnother",
						[](TabViewTest*, BTabView* tabView, Page** pages, BTabView**) {
							pages[1]->fOnAttached = [tabView] { tabView->Select(2); };
						},
						2, {1, 1, 1}},
		HookCase{"DetachedSelectsAnother",
			[](TabViewTest*, BTabView* tabView, Page** pages, BTabView**) {
				pages[0]->fOnDetached = [tabView] { tabView->Select(2); };
			},
			2, {1, 0, 1}},
		HookCase{"AttachedDeletesItsOwnTab",
			[](TabViewTest*, BTabView* tabView, Page** pages, BTabView**) {
				pages[1]->fOnAttached = [tabView] { delete tabView->TabAt(1); };
			},
			1, {1, 1, 1}},
		HookCase{"DetachedDeletesItsChildren",
			[](TabViewTest*, BTabView*, Page** pages, BTabView**) {
				Page* page = pages[0];
				page->AddChild(new BButton(BRect(8, 8, 138, 28), "", "A", nullptr));
				page->AddChild(new BButton(BRect(8, 32, 138, 52), "", "B", nullptr));
				page->fOnDetached = [page] {
					while (page->CountChildren() > 0)
						delete page->ChildAt(0);
				};
			},
			1, {1, 1, 0}},
		HookCase{"DetachedDeletesTheTabView",
			[](TabViewTest*, BTabView* tabView, Page** pages, BTabView** alive) {
				pages[0]->fOnDetached = [tabView, alive] {
					*alive = nullptr;
					delete tabView;
				};
			},
			-2, {1, 0, 0}},
		HookCase{"AttachedDeletesTheTabView",
			[](TabViewTest*, BTabView* tabView, Page** pages, BTabView** alive) {
				pages[1]->fOnAttached = [tabView, alive] {
					*alive = nullptr;
					delete tabView;
				};
			},
			-2, {1, 1, 0}}),
	[](const testing::TestParamInfo<HookCase>& info) { return std::string(info.param.name); });

// The function box's rebuild: out with the old tab view, in with a new one whose pages make
// their buttons at their first attachment, tabs as wide as the widest label, the first selected.
class ButtonPage : public Page {
public:
	using Page::Page;

	void AttachedToWindow() override
	{
		Page::AttachedToWindow();
		if (fBuilt)
			return;
		fBuilt = true;
		for (int32 i = 0; i < 13; i++) {
			float y = 8 + 24 * i;
			AddChild(new BButton(BRect(8, y, 138, y + 20), "", "Function", new BMessage(500 + i)));
		}
	}

	bool fBuilt = false;
};

TEST_F(TabViewTest, Rebuild_ReplacesEveryTabAndPage_Exactly)
{
	BTabView* tabView = nullptr;
	int32 generation = 0;
	auto rebuild = [&](int32 count) {
		if (tabView != nullptr) {
			tabView->RemoveSelf();
			delete tabView;
		}
		tabView = new BTabView(BRect(8, 20, 392, 290), "FuncsTab", B_WIDTH_AS_USUAL,
			B_FOLLOW_ALL_SIDES);
		fBox->AddChild(tabView);
		BRect frame = tabView->Bounds().InsetByCopy(5, 5);
		frame.bottom -= tabView->TabHeight();
		for (int32 i = 0; i < count; i++) {
			std::string name = std::to_string(generation) + ":" + std::to_string(i);
			auto* page = new ButtonPage(&fLedger, name.c_str(), frame, kColors[i % 3]);
			auto* tab = new BTab();
			tabView->AddTab(page, tab);
			tab->SetLabel(name.c_str());
		}
		tabView->SetTabWidth(B_WIDTH_FROM_WIDEST);
		tabView->Select(0);
		generation++;
	};
	WithLock(fWindow, [&] {
		rebuild(3);
		tabView->Select(2);
		tabView->Select(0);
		rebuild(2);
		rebuild(0);
		EXPECT_EQ(tabView->Selection(), -1);
		EXPECT_EQ(fBox->CountChildren(), 1);
		rebuild(1);
		EXPECT_EQ(static_cast<ButtonPage*>(tabView->ViewForTab(0))->CountChildren(), 13);
	});
	std::map<std::string, int32> once = {{"0:0", 1}, {"0:1", 1}, {"0:2", 1}, {"1:0", 1},
		{"1:1", 1}};
	EXPECT_EQ(fLedger.pagesDeleted, once);
	// The first page of each build attached when added, the third of the first build by its
	// selection, and the first again when selected back.
	EXPECT_EQ(fLedger.attached,
		(std::map<std::string, int32>{{"0:0", 2}, {"0:2", 1}, {"1:0", 1}, {"3:0", 1}}));
	EXPECT_EQ(fLedger.detached, (std::map<std::string, int32>{{"0:0", 2}, {"0:2", 1}, {"1:0", 1}}));
}

// Tabs wider than the view: the row scrolls so that the selected tab is always whole before the
// two arrows at its right end; the arrows and Left/Right select the neighbouring tab. Tabs that
// fit draw no arrows there, and a click there selects nothing.
TEST_F(TabViewTest, TabsWiderThanTheView_KeepTheSelectionInView_ArrowsAndKeysMoveIt)
{
	BTabView* tabView = nullptr;
	auto build = [&](int32 count) {
		tabView = new BTabView(BRect(8, 20, 392, 290), "FuncsTab", B_WIDTH_AS_USUAL,
			B_FOLLOW_ALL_SIDES);
		fBox->AddChild(tabView);
		for (int32 i = 0; i < count; i++) {
			auto* tab = new BTab();
			tabView->AddTab(new BView(BRect(0, 0, 10, 10), "page", B_FOLLOW_NONE, 0), tab);
			tab->SetLabel(("Functions " + std::to_string(i + 1)).c_str());
		}
		tabView->SetTabWidth(B_WIDTH_FROM_WIDEST);
		tabView->Select(0);
		tabView->MakeFocus();
	};
	// The arrows' room: two squares as high as the row at its right end.
	auto arrow = [&](bool previous) {
		BRect bounds = tabView->Bounds();
		float right = previous ? bounds.right - 16 : bounds.right;
		return tabView->ConvertToWindow(BPoint(right - 8, bounds.top + tabView->TabHeight() / 2));
	};
	// The dark pixels of each column of an arrow; the column of the most is its base, the one of
	// the fewest its point.
	auto columns = [&](bool previous) {
		std::vector<int32> counts;
		BRect bounds = tabView->ConvertToWindow(tabView->Bounds());
		float left = bounds.right - (previous ? 31 : 15);
		for (float x = left; x < left + 16; x++) {
			int32 dark = 0;
			for (float y = bounds.top + 3; y < bounds.top + tabView->TabHeight() - 1; y++)
				dark += WindowAccess::ReadPixel(fWindow, BPoint(x, y)).red < 100 ? 1 : 0;
			counts.push_back(dark);
		}
		return counts;
	};
	auto darkPixelsInArrows = [&] {
		int32 dark = 0;
		for (bool previous : {true, false}) {
			for (int32 count : columns(previous))
				dark += count;
		}
		return dark;
	};
	// Positive when the arrow points left, negative when right.
	auto pointsLeft = [&](bool previous) {
		std::vector<int32> counts = columns(previous);
		int32 base = 0, point = -1;
		for (int32 x = 0; x < (int32)counts.size(); x++) {
			if (counts[x] > counts[base])
				base = x;
			if (counts[x] > 0 && (point < 0 || counts[x] < counts[point]))
				point = x;
		}
		return base - point;
	};
	auto expectInView = [&](int32 index) {
		BRect frame = tabView->TabFrame(index);
		EXPECT_GE(frame.left, 0) << index;
		EXPECT_LT(frame.right, tabView->Bounds().right - 32) << index;
	};

	WithLock(fWindow, [&] {
		build(11);
		ASSERT_GT(tabView->TabFrame(10).right, tabView->Bounds().right) << "the tabs must overflow";
		for (int32 index : {10, 4, 0, 7})
			tabView->Select(index), expectInView(index);
		tabView->Select(10);
		tabView->ResizeBy(-120, 0);
		expectInView(10);
		tabView->ResizeBy(120, 0);
		tabView->Select(0);
		expectInView(0);
		EXPECT_EQ(tabView->TabFrame(0).left, 6) << "scrolled back to the start";
		tabView->Select(5);
	});
	ASSERT_TRUE(WaitIdle(fWindow));
	WithLock(fWindow, [&] {
		EXPECT_GT(pointsLeft(true), 0) << "the first arrow points left";
		EXPECT_LT(pointsLeft(false), 0) << "the second points right";
		tabView->Select(0);
	});

	struct Step {
		const char* how;
		int32 expected;
	};
	for (Step step : {Step{"next", 1}, Step{"next", 2}, Step{"previous", 1}, Step{"Right", 2},
			 Step{"Left", 1}, Step{"Left", 0}, Step{"Left", 0}, Step{"previous", 0}}) {
		std::string how = step.how;
		BPoint where;
		WithLock(fWindow, [&] { where = arrow(how == "previous"); });
		if (how == "next" || how == "previous")
			Click(fWindow, where);
		else
			Type(fWindow, how == "Left" ? "\x1c" : "\x1d");
		ASSERT_TRUE(WaitIdle(fWindow));
		WithLock(fWindow, [&] {
			EXPECT_EQ(tabView->Selection(), step.expected) << how;
			expectInView(step.expected);
		});
	}
	WithLock(fWindow, [&] {
		for (int32 i = 0; i < 10; i++)
			tabView->Select(tabView->Selection() + 1);
		EXPECT_EQ(tabView->Selection(), 10);
		expectInView(10);
	});

	WithLock(fWindow, [&] {
		tabView->RemoveSelf();
		delete tabView;
		build(3);
		EXPECT_EQ(tabView->TabFrame(0).left, 6);
	});
	ASSERT_TRUE(WaitIdle(fWindow));
	BPoint where;
	WithLock(fWindow, [&] {
		EXPECT_EQ(darkPixelsInArrows(), 0);
		where = arrow(false);
	});
	Click(fWindow, where);
	ASSERT_TRUE(WaitIdle(fWindow));
	WithLock(fWindow, [&] { EXPECT_EQ(tabView->Selection(), 0); });
}

} // namespace
