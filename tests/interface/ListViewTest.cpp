// Lists: selection and SelectionChanged on every change, by program, click, keys and removal;
// keys keep the selected row in view; only rows inside an update are drawn; rows whose names
// hold any bytes.
#include "ListTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace interface_test;
using BPrivate::WindowAccess;

namespace {

class ListViewTest : public ListWindowTest {
protected:
	void SetUp() override { MakeWindow(30); }

	float RowHeight()
	{
		float height = 0;
		WithLock(fWindow, [&] { height = fList->ItemAt(0)->Height(); });
		return height;
	}
};

TEST_F(ListViewTest, EveryChangeOfTheSelection_CallsSelectionChanged_AndNothingElseDoes)
{
	struct Step {
		const char* what;
		std::function<void(BListView*)> change;
		int32 selection;
		bool notified;
	};
	const Step steps[] = {
		{"select a row", [](BListView* list) { list->Select(2); }, 2, true},
		{"select it again", [](BListView* list) { list->Select(2); }, 2, false},
		{"select another", [](BListView* list) { list->Select(5); }, 5, true},
		{"select past the end", [](BListView* list) { list->Select(30); }, 5, false},
		{"select a negative index", [](BListView* list) { list->Select(-1); }, 5, false},
		{"remove a row above it", [](BListView* list) { delete list->RemoveItem((int32)0); }, 4,
			false},
		{"remove an unselected row", [](BListView* list) { delete list->RemoveItem(10); }, 4,
			false},
		{"deselect all", [](BListView* list) { list->DeselectAll(); }, -1, true},
		{"deselect all again", [](BListView* list) { list->DeselectAll(); }, -1, false},
		{"select, then", [](BListView* list) { list->Select(3); }, 3, true},
		{"remove the selected row", [](BListView* list) { delete list->RemoveItem(3); }, -1, true},
		{"select the last row", [](BListView* list) { list->Select(26); }, 26, true},
		{"remove it by item",
			[](BListView* list) {
				BListItem* item = list->ItemAt(26);
				EXPECT_TRUE(list->RemoveItem(item));
				delete item;
			},
			-1, true},
		{"select, then", [](BListView* list) { list->Select(0); }, 0, true},
		{"deselect it", [](BListView* list) { list->Deselect(0); }, -1, true},
	};
	size_t calls = 0;
	for (const Step& step : steps) {
		SCOPED_TRACE(step.what);
		WithLock(fWindow, [&] {
			step.change(fList);
			EXPECT_EQ(fList->CurrentSelection(), step.selection);
			calls += step.notified ? 1 : 0;
			ASSERT_EQ(fList->fSeen.size(), calls);
			if (step.notified) {
				EXPECT_EQ(fList->fSeen.back(), step.selection);
			}
		});
	}
	// The program's list posts each change to its panel.
	ASSERT_TRUE(WaitIdle(fWindow));
	EXPECT_EQ(Count(kSelectionChanged), (int32)calls);
}

TEST_F(ListViewTest, Click_SelectsTheRowUnderThePointer_OncePerChange)
{
	float row = RowHeight();
	Click(fWindow, InWindow(BPoint(20, row * 3 + 2)));
	Click(fWindow, InWindow(BPoint(60, row * 3 + 2)));
	ASSERT_TRUE(WaitIdle(fWindow));
	WithLock(fWindow, [&] {
		EXPECT_EQ(fList->CurrentSelection(), 3);
		EXPECT_TRUE(fList->IsFocus());
		EXPECT_TRUE(fScroll->IsBorderHighlighted());
	});
	EXPECT_EQ(Count(kSelectionChanged), 1);
	Click(fWindow, InWindow(BPoint(20, 2)));
	ASSERT_TRUE(WaitIdle(fWindow));
	WithLock(fWindow, [&] { EXPECT_EQ(fList->CurrentSelection(), 0); });
	EXPECT_EQ(Count(kSelectionChanged), 2);
}

TEST_F(ListViewTest, DoubleClickOnTheSelectedRow_Invokes_WithItsIndex)
{
	WithLock(fWindow, [&] { fList->SetInvocationMessage(new BMessage('invk')); });
	BPoint where = InWindow(BPoint(20, RowHeight() + 2));
	Click(fWindow, where);
	Post(fWindow, WindowAccess::MouseMessage(B_MOUSE_DOWN, where, B_PRIMARY_MOUSE_BUTTON, 2));
	Post(fWindow, WindowAccess::MouseMessage(B_MOUSE_UP, where, 0, 2));
	ASSERT_TRUE(WaitIdle(fWindow));
	ASSERT_EQ(Count('invk'), 1);
	WithLock(fWindow, [&] {
		for (const BMessage& message : fWindow->fMessages) {
			if (message.what == 'invk') {
				EXPECT_EQ(message.GetInt32("index", -1), 1);
			}
		}
	});
}

TEST_F(ListViewTest, ArrowKeys_MoveTheSelection_WithinTheList)
{
	// Page Down goes to the row a page below the top of the current one.
	int32 pageBelow = -1;
	WithLock(fWindow, [&] {
		fList->MakeFocus(true);
		pageBelow = fList->IndexOf(BPoint(0, fList->Bounds().Height() + 1));
	});
	ASSERT_GT(pageBelow, 1);
	struct Key {
		const char* bytes;
		int32 selection;
	};
	const char down[] = {B_DOWN_ARROW, 0};
	const char up[] = {B_UP_ARROW, 0};
	const char home[] = {B_HOME, 0};
	const char end[] = {B_END, 0};
	const char pageDown[] = {B_PAGE_DOWN, 0};
	const Key keys[] = {{down, 0}, {down, 1}, {down, 2}, {up, 1}, {up, 0}, {up, 0}, {end, 29},
		{down, 29}, {home, 0}, {pageDown, pageBelow}};
	int32 changes = 0;
	int32 previous = -1;
	for (const Key& key : keys) {
		Type(fWindow, key.bytes);
		ASSERT_TRUE(WaitIdle(fWindow));
		changes += key.selection != previous ? 1 : 0;
		previous = key.selection;
		WithLock(fWindow, [&] {
			EXPECT_EQ(fList->CurrentSelection(), key.selection) << (int)key.bytes[0];
			EXPECT_EQ((int32)fList->fSeen.size(), changes);
		});
	}
}

TEST_F(ListViewTest, KeyboardSelection_ScrollsTheSelectedRowIntoView)
{
	WithLock(fWindow, [&] { fList->MakeFocus(true); });
	const char down[] = {B_DOWN_ARROW, 0};
	const char home[] = {B_HOME, 0};
	const char end[] = {B_END, 0};
	auto check = [&](int32 selected) {
		ASSERT_TRUE(WaitIdle(fWindow));
		WithLock(fWindow, [&] {
			ASSERT_EQ(fList->CurrentSelection(), selected);
			BRect frame = fList->ItemFrame(selected);
			BRect bounds = fList->Bounds();
			EXPECT_GE(frame.top, bounds.top);
			EXPECT_LE(frame.bottom, bounds.bottom);
			// The bar shows where the list is.
			EXPECT_EQ(fScroll->ScrollBar(B_VERTICAL)->Value(), bounds.top);
		});
	};
	for (int32 i = 0; i < 20; i++)
		Type(fWindow, down);
	check(19);
	Type(fWindow, end);
	check(29);
	WithLock(fWindow, [&] {
		float max = 0;
		fScroll->ScrollBar(B_VERTICAL)->GetRange(nullptr, &max);
		EXPECT_EQ(fList->Bounds().top, max);
	});
	Type(fWindow, home);
	check(0);
	WithLock(fWindow, [&] { EXPECT_EQ(fList->Bounds().top, 0); });
}

TEST_F(ListViewTest, Drawing_TakesOnlyTheRowsInsideTheUpdate)
{
	auto sorted = [](std::vector<int32> rows) {
		std::sort(rows.begin(), rows.end());
		return rows;
	};
	WithLock(fWindow, [&] { fList->Select(2); });
	EXPECT_EQ(sorted(DrawnBy([&] { fList->Select(3); })), (std::vector<int32>{2, 3}));
	EXPECT_EQ(DrawnBy([&] { fList->InvalidateItem(5); }), (std::vector<int32>{5}));
	// A row scrolled out of sight is not drawn.
	EXPECT_TRUE(DrawnBy([&] { fList->InvalidateItem(25); }).empty());
	// A page down draws the rows of the new page, each once.
	BRect page;
	std::vector<int32> drawn = DrawnBy([&] {
		BScrollBar* bar = fScroll->ScrollBar(B_VERTICAL);
		float small, large;
		bar->GetSteps(&small, &large);
		bar->SetValue(bar->Value() + large);
		page = fList->Bounds();
	});
	std::vector<int32> visible;
	WithLock(fWindow, [&] {
		for (int32 i = 0; i < fList->CountItems(); i++) {
			if (fList->ItemFrame(i).Intersects(page))
				visible.push_back(i);
		}
	});
	EXPECT_EQ(drawn, visible);
	EXPECT_GT(visible.front(), 5);
}

TEST_F(ListViewTest, SelectedRow_IsDrawnByTheItem_RedOnWhite)
{
	BRect second;
	WithLock(fWindow, [&] {
		fList->Select(1);
		second = fList->ItemFrame(1);
	});
	auto pixel = [&](BPoint point) {
		rgb_color color;
		WithLock(fWindow, [&] { color = WindowAccess::ReadPixel(fWindow, InWindow(point)); });
		return color;
	};
	EXPECT_EQ(pixel(BPoint(100, second.top)), make_color(255, 64, 64));
	EXPECT_EQ(pixel(BPoint(100, second.bottom)), make_color(255, 64, 64));
	EXPECT_EQ(pixel(BPoint(100, second.top - 1)), make_color(255, 255, 255));
	EXPECT_EQ(pixel(BPoint(100, second.bottom + 1)), make_color(255, 255, 255));
}

TEST_F(ListViewTest, RowHeights_FollowTheListsFont)
{
	WithLock(fWindow, [&] {
		float small = fList->ItemAt(0)->Height();
		BFont font(be_plain_font);
		font.SetSize(24);
		fList->SetFont(&font, B_FONT_SIZE);
		font_height height;
		font.GetHeight(&height);
		EXPECT_EQ(fList->ItemAt(0)->Height(),
			std::ceil(height.ascent + height.descent + height.leading));
		EXPECT_GT(fList->ItemAt(0)->Height(), small);
		// Rows stay edge to edge, and the bar's range grows with them.
		EXPECT_EQ(fList->ItemFrame(7).top, fList->ItemFrame(6).bottom + 1);
		float max = 0;
		fScroll->ScrollBar(B_VERTICAL)->GetRange(nullptr, &max);
		EXPECT_EQ(max, fList->ItemFrame(29).bottom + 1 - (fList->Bounds().Height() + 1));
	});
}

// Names with any bytes stay on their row: the rows keep one height and the row after such a name
// is drawn clean.
TEST(ListViewBytesTest, NamesWithAnyBytes_StayOnTheirRow)
{
	const char* names[] = {"plain name", "bad \xff\xfe bytes", "two\nlines", "cr\rtab\there",
		"\xc3", "\n\n\n\n", "very long name that runs past the right edge of the list view"};
	auto* window = new RecordingWindow(BRect(100, 100, 400, 400));
	auto* list = new BListView(BRect(0, 0, 150, 299), "list");
	for (const char* name : names) {
		list->AddItem(new BStringItem(name));
		list->AddItem(new BStringItem(""));
	}
	window->AddChild(list);
	window->Show();
	ASSERT_TRUE(WaitIdle(window));
	WithLock(window, [&] {
		float height = list->ItemAt(0)->Height();
		for (int32 i = 0; i < list->CountItems(); i += 2) {
			SCOPED_TRACE(names[i / 2]);
			EXPECT_EQ(list->ItemAt(i)->Height(), height);
			BRect named = list->ItemFrame(i);
			BRect empty = list->ItemFrame(i + 1);
			int dark = 0;
			for (float y = named.top; y <= named.bottom; y++) {
				for (float x = named.left; x <= named.right; x++)
					dark += WindowAccess::ReadPixel(window, BPoint(x, y)).red < 128 ? 1 : 0;
			}
			EXPECT_GT(dark, 0);
			for (float y = empty.top; y <= empty.bottom; y++) {
				for (float x = empty.left; x <= empty.right; x++)
					ASSERT_EQ(WindowAccess::ReadPixel(window, BPoint(x, y)),
						make_color(255, 255, 255))
						<< x << ", " << y;
			}
		}
		while (BListItem* item = list->RemoveItem((int32)0))
			delete item;
	});
	Close(window);
}

} // namespace
