// Scroll views and scroll bars: the frame around the target, the bar's range following the
// list, the thumb, the arrows, page clicks, the mouse wheel, and links that outlive neither side.
#include "ListTestSupport.h"

#include <gtest/gtest.h>

using namespace interface_test;
using BPrivate::WindowAccess;

namespace {

TEST(ScrollViewGeometryTest, Frame_IsTheTargets_GrownByBorderAndBars)
{
	struct Case {
		border_style border;
		bool horizontal;
		bool vertical;
		BRect frame;
		BRect target;
	};
	// The program's configuration list: (8, 20, 128, 153) in a fancy border with a vertical bar.
	const Case cases[] = {
		{B_FANCY_BORDER, false, true, BRect(6, 18, 144, 155), BRect(2, 2, 122, 135)},
		{B_PLAIN_BORDER, false, true, BRect(7, 19, 143, 154), BRect(1, 1, 121, 134)},
		{B_NO_BORDER, false, false, BRect(8, 20, 128, 153), BRect(0, 0, 120, 133)},
		{B_FANCY_BORDER, true, true, BRect(6, 18, 144, 169), BRect(2, 2, 122, 135)},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.border * 4 + test.horizontal * 2 + test.vertical);
		auto* list = new BListView(BRect(8, 20, 128, 153), "");
		BScrollView scroll("", list, B_FOLLOW_ALL_SIDES, B_FRAME_EVENTS, test.horizontal,
			test.vertical, test.border);
		EXPECT_EQ(scroll.Frame(), test.frame);
		EXPECT_EQ(list->Frame(), test.target);
		EXPECT_EQ(scroll.Target(), list);
		BScrollBar* vertical = scroll.ScrollBar(B_VERTICAL);
		ASSERT_EQ(vertical != nullptr, test.vertical);
		EXPECT_EQ(list->ScrollBar(B_VERTICAL), vertical);
		if (vertical != nullptr) {
			EXPECT_EQ(vertical->Frame(),
				BRect(test.target.right + 1, test.target.top,
					test.target.right + B_V_SCROLL_BAR_WIDTH, test.target.bottom));
			EXPECT_EQ(vertical->Target(), list);
			EXPECT_EQ(vertical->Orientation(), B_VERTICAL);
		}
		BScrollBar* horizontal = scroll.ScrollBar(B_HORIZONTAL);
		ASSERT_EQ(horizontal != nullptr, test.horizontal);
		if (horizontal != nullptr) {
			EXPECT_EQ(horizontal->Frame(),
				BRect(test.target.left, test.target.bottom + 1, test.target.right,
					test.target.bottom + B_H_SCROLL_BAR_HEIGHT));
		}
	}
}

class ScrollViewTest : public ListWindowTest {
protected:
	void SetUp() override { MakeWindow(30); }

	BScrollBar* Bar() { return fScroll->ScrollBar(B_VERTICAL); }

	float Value()
	{
		float value = 0;
		WithLock(fWindow, [&] { value = Bar()->Value(); });
		return value;
	}

	float Top()
	{
		float top = 0;
		WithLock(fWindow, [&] { top = fList->Bounds().top; });
		return top;
	}

	BPoint OnBar(float x, float y)
	{
		BPoint where;
		WithLock(fWindow, [&] { where = Bar()->ConvertToWindow(BPoint(x, y)); });
		return where;
	}

	float fSmall = 0;
	float fLarge = 0;
	float fMax = 0;
	float fVisible = 0;

	void ReadBar()
	{
		WithLock(fWindow, [&] {
			Bar()->GetSteps(&fSmall, &fLarge);
			Bar()->GetRange(nullptr, &fMax);
			fVisible = fList->Bounds().Height() + 1;
		});
	}
};

TEST_F(ScrollViewTest, Range_FollowsTheRows)
{
	WithLock(fWindow, [&] {
		float data = fList->ItemFrame(29).bottom + 1;
		float visible = fList->Bounds().Height() + 1;
		float min = -1, max = -1;
		Bar()->GetRange(&min, &max);
		EXPECT_EQ(min, 0);
		EXPECT_EQ(max, data - visible);
		EXPECT_FLOAT_EQ(Bar()->Proportion(), visible / data);
		float small, large;
		Bar()->GetSteps(&small, &large);
		EXPECT_EQ(small, fList->ItemAt(0)->Height());
		EXPECT_EQ(large, visible);

		// Scrolled to the end, then rows go: the list comes back into its content.
		Bar()->SetValue(max);
		EXPECT_EQ(fList->Bounds().top, max);
		while (fList->CountItems() > 3)
			delete fList->RemoveItem((int32)0);
		Bar()->GetRange(&min, &max);
		EXPECT_EQ(max, 0);
		EXPECT_EQ(Bar()->Value(), 0);
		EXPECT_EQ(fList->Bounds().top, 0);
		EXPECT_EQ(Bar()->Proportion(), 1);
		fList->AddRows(30);
		Bar()->GetRange(&min, &max);
		EXPECT_EQ(max, fList->ItemFrame(32).bottom + 1 - visible);
	});
}

TEST_F(ScrollViewTest, ArrowsAndTrack_StepTheList)
{
	ReadBar();
	BRect bounds;
	WithLock(fWindow, [&] { bounds = Bar()->Bounds(); });
	struct Press {
		const char* what;
		BPoint where;
		float value;
	};
	float bottom = bounds.bottom - 2;
	const Press presses[] = {
		{"down arrow", BPoint(6, bottom), fSmall},
		{"down arrow again", BPoint(6, bottom), 2 * fSmall},
		{"up arrow", BPoint(6, 2), fSmall},
		// The track below the thumb, just above the down arrow.
		{"page down", BPoint(6, bottom - B_V_SCROLL_BAR_WIDTH), fSmall + fLarge},
		{"page up", BPoint(6, B_V_SCROLL_BAR_WIDTH + 1), fSmall},
		{"up arrow at the top", BPoint(6, 2), 0},
		{"up arrow past the top", BPoint(6, 2), 0},
	};
	for (const Press& press : presses) {
		SCOPED_TRACE(press.what);
		Click(fWindow, OnBar(press.where.x, press.where.y));
		ASSERT_TRUE(WaitIdle(fWindow));
		EXPECT_EQ(Value(), std::min(press.value, fMax));
		EXPECT_EQ(Top(), Value());
	}
}

TEST_F(ScrollViewTest, DraggingTheThumb_ScrollsInProportion)
{
	ReadBar();
	BRect bounds;
	WithLock(fWindow, [&] { bounds = Bar()->Bounds(); });
	float arrow = B_V_SCROLL_BAR_WIDTH;
	float track = bounds.Height() + 1 - 2 * arrow;
	float thumb = std::round(track * fVisible / (fMax + fVisible));
	BPoint grab = OnBar(6, arrow + 3);
	Post(fWindow, WindowAccess::MouseMessage(B_MOUSE_DOWN, grab, B_PRIMARY_MOUSE_BUTTON));
	float moved = std::floor((track - thumb) / 2);
	Post(fWindow,
		WindowAccess::MouseMessage(B_MOUSE_MOVED, grab + BPoint(30, moved),
			B_PRIMARY_MOUSE_BUTTON));
	ASSERT_TRUE(WaitIdle(fWindow));
	EXPECT_NEAR(Value(), fMax * moved / (track - thumb), 1);
	EXPECT_EQ(Top(), Value());
	// Far past the end: the end, and no further.
	Post(fWindow,
		WindowAccess::MouseMessage(B_MOUSE_MOVED, grab + BPoint(0, 1000), B_PRIMARY_MOUSE_BUTTON));
	Post(fWindow, WindowAccess::MouseMessage(B_MOUSE_UP, grab + BPoint(0, 1000), 0));
	ASSERT_TRUE(WaitIdle(fWindow));
	EXPECT_EQ(Value(), fMax);
	EXPECT_EQ(Top(), fMax);
}

TEST_F(ScrollViewTest, Wheel_OverTheListOrTheBar_ScrollsThreeRowsANotch)
{
	ReadBar();
	auto wheel = [&](BPoint where, float delta) {
		BMessage message = WindowAccess::MouseMessage(B_MOUSE_WHEEL_CHANGED, where, 0);
		message.AddFloat("be:wheel_delta_x", 0);
		message.AddFloat("be:wheel_delta_y", delta);
		Post(fWindow, message);
		EXPECT_TRUE(WaitIdle(fWindow));
	};
	// Taken before scrolling, which moves the list's coordinates.
	BPoint overList = InWindow(BPoint(30, 30));
	wheel(overList, 1);
	EXPECT_EQ(Value(), 3 * fSmall);
	EXPECT_EQ(Top(), 3 * fSmall);
	wheel(OnBar(6, 40), 1);
	EXPECT_EQ(Top(), 6 * fSmall);
	wheel(overList, -1);
	EXPECT_EQ(Top(), 3 * fSmall);
	for (int i = 0; i < 5; i++)
		wheel(overList, -1);
	EXPECT_EQ(Top(), 0);
}

TEST_F(ScrollViewTest, TargetScrolledByProgram_MovesTheBar)
{
	WithLock(fWindow, [&] {
		fList->ScrollTo(0, 40);
		EXPECT_EQ(Bar()->Value(), 40);
		fList->ScrollBy(0, -15);
		EXPECT_EQ(Bar()->Value(), 25);
	});
}

TEST_F(ScrollViewTest, FocusOnTheList_HighlightsTheBorder)
{
	WithLock(fWindow, [&] {
		EXPECT_FALSE(fScroll->IsBorderHighlighted());
		fList->MakeFocus(true);
		EXPECT_TRUE(fScroll->IsBorderHighlighted());
		fList->MakeFocus(false);
		EXPECT_FALSE(fScroll->IsBorderHighlighted());
	});
}

// The arrows point the way they scroll: up and left at the start, down and right at the end. An
// arrow is a triangle of lines across the bar's axis, so its tip is the shortest of its dark lines.
TEST(ScrollBarArrowTest, Arrows_PointTowardTheirEnds)
{
	auto* window = new RecordingWindow(BRect(100, 100, 400, 300));
	auto* vertical = new BScrollBar(BRect(10, 10, 10 + B_V_SCROLL_BAR_WIDTH, 150), "v", nullptr, 0,
		100, B_VERTICAL);
	auto* horizontal = new BScrollBar(BRect(40, 10, 200, 10 + B_H_SCROLL_BAR_HEIGHT), "h", nullptr,
		0, 100, B_HORIZONTAL);
	window->AddChild(vertical);
	window->AddChild(horizontal);
	window->Show();
	ASSERT_TRUE(WaitIdle(window));

	struct Case {
		const char* what;
		BScrollBar* bar;
		bool atStart;
		// The tip's side: the start of the axis (up, left) or its end.
		bool tipFirst;
	};
	const Case cases[] = {
		{"up arrow", vertical, true, true},
		{"down arrow", vertical, false, false},
		{"left arrow", horizontal, true, true},
		{"right arrow", horizontal, false, false},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.what);
		bool isVertical = test.bar == vertical;
		// Dark pixels on each line across the axis, in order along it.
		std::vector<int> lines;
		WithLock(window, [&] {
			BRect bounds = test.bar->Bounds();
			float thickness = isVertical ? bounds.Width() + 1 : bounds.Height() + 1;
			float length = isVertical ? bounds.Height() + 1 : bounds.Width() + 1;
			float start = test.atStart ? 0 : length - thickness;
			for (float along = start + 2; along < start + thickness - 2; along++) {
				int dark = 0;
				for (float across = 2; across < thickness - 2; across++) {
					BPoint point = isVertical ? BPoint(across, along) : BPoint(along, across);
					rgb_color color = WindowAccess::ReadPixel(window,
						test.bar->ConvertToWindow(point));
					dark += (color.red + color.green + color.blue) / 3 < 100 ? 1 : 0;
				}
				if (dark > 0)
					lines.push_back(dark);
			}
		});
		ASSERT_GE(lines.size(), 2u);
		if (test.tipFirst)
			EXPECT_LT(lines.front(), lines.back());
		else
			EXPECT_GT(lines.front(), lines.back());
	}
	Close(window);
}

// Either side of a link may go first; the other then has none (checked under ASan).
TEST_F(ScrollViewTest, DeletingTheBarOrTheTarget_UnlinksTheOther)
{
	WithLock(fWindow, [&] {
		BScrollBar* bar = Bar();
		bar->RemoveSelf();
		delete bar;
		EXPECT_EQ(fList->ScrollBar(B_VERTICAL), nullptr);
		EXPECT_EQ(fScroll->ScrollBar(B_VERTICAL), nullptr);
		fList->ScrollTo(0, 10);
		delete fList->RemoveItem((int32)0);

		auto* other = new BScrollBar(BRect(200, 0, 213, 100), "other", fList, 0, 100, B_VERTICAL);
		fWindow->AddChild(other);
		EXPECT_EQ(fList->ScrollBar(B_VERTICAL), other);
		fList->RemoveSelf();
		delete fList;
		fList = nullptr;
		EXPECT_EQ(other->Target(), nullptr);
		EXPECT_EQ(fScroll->Target(), nullptr);
		other->SetRange(0, 100);
		other->SetValue(50);
		EXPECT_EQ(other->Value(), 50);
	});
}

} // namespace
