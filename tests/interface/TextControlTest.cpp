// Text controls: the label and the line, typing, the invocation on Enter and on leaving the
// line after a change, focus and navigation, the disabled state.
#include "WindowTestSupport.h"

#include <Button.h>
#include <TextControl.h>
#include <TextView.h>

#include <gtest/gtest.h>

using namespace interface_test;

namespace {

// The code of the message the control sends when invoked. The tests count messages with this code
// to tell how often that happened.
constexpr uint32 kNameChanged = 'name';
constexpr char kBackspace[] = {B_BACKSPACE, 0};
constexpr char kEnter[] = {B_ENTER, 0};
constexpr char kTab[] = {B_TAB, 0};
constexpr char kHome[] = {B_HOME, 0};
constexpr char kEnd[] = {B_END, 0};
constexpr char kLeft[] = {B_LEFT_ARROW, 0};

class TextControlTest : public testing::Test {
protected:
	// The line is added before the button, and the two are the window's only focus stops here, so
	// Tab leads from one to the other and back.
	void SetUp() override
	{
		fWindow = new RecordingWindow(BRect(100, 100, 400, 300));
		fControl = new BTextControl(BRect(10, 10, 250, 30), "name", "Name:", "untitled",
			new BMessage(kNameChanged));
		fButton = new BButton(BRect(10, 50, 85, 75), "okay", "Okay", new BMessage('okay'));
		fWindow->AddChild(fControl);
		fWindow->AddChild(fButton);
		fWindow->Show();
	}

	void TearDown() override { Close(fWindow); }

	int32 Count(uint32 what) { return interface_test::Count(fWindow, what); }

	// The text is copied while the window is locked, so a test can compare it after the lock is
	// released.
	std::string Text()
	{
		std::string text;
		WithLock(fWindow, [&] { text = fControl->Text(); });
		return text;
	}

	RecordingWindow* fWindow;
	BTextControl* fControl;
	BButton* fButton;
};

TEST_F(TextControlTest, Focus_SelectsTheText_SoTypingReplacesIt)
{
	WithLock(fWindow, [&] {
		EXPECT_STREQ(fControl->Label(), "Name:");
		EXPECT_GT(fControl->Divider(), fControl->StringWidth("Name:"));
		EXPECT_GE(fControl->TextView()->Frame().left, fControl->Divider());
		// Focus given to the control ends up in its inner text view, so the next check compares
		// with TextView() and not with the control.
		fControl->MakeFocus(true);
		EXPECT_EQ(fWindow->CurrentFocus(), fControl->TextView());
	});
	// The "r" replaces the selected "untitled", the rest appends up to "remote", the Backspace
	// leaves "remot" and the "s" makes "remots".
	for (const char* bytes : {"r", "e", "m", "o", "t", "e", kBackspace, "s"})
		Type(fWindow, bytes);
	ASSERT_TRUE(WaitIdle(fWindow));
	EXPECT_EQ(Text(), "remots");
	// Home, then Shift+End selects the line; a Backspace empties it.
	Type(fWindow, kHome);
	Type(fWindow, kEnd, B_SHIFT_KEY);
	Type(fWindow, kBackspace);
	ASSERT_TRUE(WaitIdle(fWindow));
	EXPECT_EQ(Text(), "");
	// Neither Enter nor a change of focus has happened, so the edits alone must not have sent
	// anything.
	EXPECT_EQ(Count(kNameChanged), 0);
}

TEST_F(TextControlTest, Enter_InvokesWithTheControlsFields_AndKeepsTheLineSingle)
{
	WithLock(fWindow, [&] { fControl->MakeFocus(true); });
	// End drops the selection made by the focus; without it the "2" would replace "untitled"
	// instead of following it.
	Type(fWindow, kEnd);
	Type(fWindow, "2");
	Type(fWindow, kEnter);
	ASSERT_TRUE(WaitIdle(fWindow));
	ASSERT_EQ(Count(kNameChanged), 1);
	EXPECT_EQ(Text(), "untitled2");
	WithLock(fWindow, [&] {
		const BMessage& message = fWindow->fMessages[0];
		// Untyped pointers are compared, so the control is first cast to BControl to get the
		// address of that base.
		EXPECT_EQ(message.GetPointer("source"), (void*)static_cast<BControl*>(fControl));
		EXPECT_EQ(fControl->TextView()->CountLines(), 1);
	});
	// Enter without a change invokes again, as on the platform.
	Type(fWindow, kEnter);
	ASSERT_TRUE(WaitIdle(fWindow));
	EXPECT_EQ(Count(kNameChanged), 2);
}

TEST_F(TextControlTest, LeavingTheLine_InvokesOnlyAfterAChange)
{
	WithLock(fWindow, [&] { fControl->MakeFocus(true); });
	Type(fWindow, kTab);
	ASSERT_TRUE(WaitIdle(fWindow));
	WithLock(fWindow, [&] { EXPECT_EQ(fWindow->CurrentFocus(), fButton); });
	EXPECT_EQ(Count(kNameChanged), 0);

	// The first Tab returns from the button to the line. Left then collapses the selection to its
	// start, so "x" lands at offset 0 and gives "xuntitled". The last Tab leaves a changed line,
	// which sends the one message.
	Type(fWindow, kTab);
	Type(fWindow, kLeft);
	Type(fWindow, "x");
	Type(fWindow, kTab);
	ASSERT_TRUE(WaitIdle(fWindow));
	EXPECT_EQ(Count(kNameChanged), 1);
	EXPECT_EQ(Text(), "xuntitled");
	WithLock(fWindow, [&] { EXPECT_EQ(fWindow->CurrentFocus(), fButton); });
}

TEST_F(TextControlTest, SetText_ReplacesTheText_WithoutInvoking)
{
	WithLock(fWindow, [&] {
		// The order matters: the text is set while the line has the focus, and then the focus
		// leaves. A change made by the program must not count as one made by typing.
		fControl->MakeFocus(true);
		fControl->SetText("config.ir");
		fButton->MakeFocus(true);
	});
	ASSERT_TRUE(WaitIdle(fWindow));
	EXPECT_EQ(Text(), "config.ir");
	EXPECT_EQ(Count(kNameChanged), 0);
}

TEST_F(TextControlTest, Disabled_TakesNoTyping_AndTabPassesOverIt)
{
	WithLock(fWindow, [&] {
		fControl->SetEnabled(false);
		EXPECT_FALSE(fControl->TextView()->Flags() & B_NAVIGABLE);
		fButton->MakeFocus(true);
	});
	Type(fWindow, kTab);
	ASSERT_TRUE(WaitIdle(fWindow));
	WithLock(fWindow, [&] {
		EXPECT_EQ(fWindow->CurrentFocus(), fButton);
		// Tab can't reach the disabled line, so the focus is put into its text view directly. The
		// keys then show that the view itself refuses them.
		fControl->TextView()->MakeFocus(true);
	});
	Type(fWindow, "x");
	Type(fWindow, kEnter);
	ASSERT_TRUE(WaitIdle(fWindow));
	EXPECT_EQ(Text(), "untitled");
	EXPECT_EQ(Count(kNameChanged), 0);
	WithLock(fWindow, [&] {
		fControl->SetEnabled(true);
		EXPECT_TRUE(fControl->TextView()->Flags() & B_NAVIGABLE);
		EXPECT_TRUE(fControl->TextView()->IsEditable());
	});
}

TEST_F(TextControlTest, LongText_ScrollsToKeepTheCaretInView)
{
	WithLock(fWindow, [&] {
		BTextView* view = fControl->TextView();
		fControl->MakeFocus(true);
		fControl->SetText(std::string(200, 'w').c_str());
		// The caret after 200 wide letters lies far beyond the right edge of the unscrolled line.
		BPoint caret = view->PointAt(view->TextLength());
		// The point takes its y from the view's own top, so the check depends on the horizontal
		// position alone.
		EXPECT_TRUE(view->Bounds().Contains(BPoint(caret.x, view->Bounds().top)));
		EXPECT_GT(view->Bounds().left, 0);
		// Short text must also undo the earlier scrolling, or its beginning would stay hidden on
		// the left.
		fControl->SetText("short");
		EXPECT_EQ(view->Bounds().left, 0);
	});
}

} // namespace
