// Fixtures for list and scroll tests: rows that log when they are drawn, a list shaped like the
// program's file lists (SelectionChanged posts 'SelC', selected rows drawn red), and a window
// holding it in a scroll view.
#pragma once

#include "WindowTestSupport.h"

#include <ListItem.h>
#include <ListView.h>
#include <Messenger.h>
#include <ScrollView.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace interface_test {

constexpr uint32 kSelectionChanged = 'SelC';

// The program's row: the background red when selected, white otherwise, black text one pixel
// above the bottom edge; every drawing is logged by the row's number.
class LoggingItem : public BListItem {
public:
	LoggingItem(int32 number, std::vector<int32>* log, std::string text = "")
		: fNumber(number),
		  fLog(log),
		  fText(std::move(text))
	{
	}

	void DrawItem(BView* owner, BRect frame, bool) override
	{
		fLog->push_back(fNumber);
		rgb_color background = IsSelected() ? make_color(255, 64, 64) : make_color(255, 255, 255);
		owner->SetHighColor(background);
		owner->SetLowColor(background);
		owner->FillRect(frame);
		owner->SetHighColor(0, 0, 0);
		owner->DrawString(fText.c_str(), BPoint(frame.left, frame.bottom - 1));
	}

	int32 fNumber;
	std::vector<int32>* fLog;
	std::string fText;
};

// Tells the window of every change, as the program's lists tell their panel view, and notes the
// selection each time the hook runs.
class ReportingListView : public BListView {
public:
	explicit ReportingListView(BRect frame)
		: BListView(frame, "list", B_SINGLE_SELECTION_LIST, B_FOLLOW_ALL_SIDES,
			B_WILL_DRAW | B_FRAME_EVENTS | B_NAVIGABLE)
	{
	}

	~ReportingListView() override
	{
		while (BListItem* item = RemoveItem((int32)0))
			delete item;
	}

	void SelectionChanged() override
	{
		fSeen.push_back(CurrentSelection());
		if (Window() != nullptr)
			BMessenger(Window()).SendMessage(kSelectionChanged);
	}

	void AddRows(int32 count, const std::string& text = "row")
	{
		for (int32 i = 0; i < count; i++)
			AddItem(new LoggingItem(CountItems(), &fDrawn, text));
	}

	std::vector<int32> fSeen;
	std::vector<int32> fDrawn;
};

// A window with a list of `rows` rows in a scroll view with a vertical bar, shown.
class ListWindowTest : public testing::Test {
protected:
	void MakeWindow(int32 rows)
	{
		fWindow = new RecordingWindow(BRect(100, 100, 400, 300));
		fList = new ReportingListView(BRect(10, 10, 150, 109));
		fList->AddRows(rows);
		fScroll = new BScrollView("scroll", fList, B_FOLLOW_ALL_SIDES, B_FRAME_EVENTS, false, true);
		fWindow->AddChild(fScroll);
		fWindow->Show();
		ASSERT_TRUE(WaitIdle(fWindow));
	}

	void TearDown() override
	{
		if (fWindow != nullptr)
			Close(fWindow);
	}

	int32 Count(uint32 what) { return interface_test::Count(fWindow, what); }

	// The rows drawn by `change`, run with everything before it drawn already.
	std::vector<int32> DrawnBy(const std::function<void()>& change)
	{
		std::vector<int32> drawn;
		WithLock(fWindow, [&] {
			fWindow->UpdateIfNeeded();
			fList->fDrawn.clear();
			change();
			fWindow->UpdateIfNeeded();
			drawn = fList->fDrawn;
		});
		return drawn;
	}

	// A point of the list, in window coordinates.
	BPoint InWindow(BPoint point)
	{
		BPoint where;
		WithLock(fWindow, [&] { where = fList->ConvertToWindow(point); });
		return where;
	}

	RecordingWindow* fWindow = nullptr;
	ReportingListView* fList = nullptr;
	BScrollView* fScroll = nullptr;
};

} // namespace interface_test
