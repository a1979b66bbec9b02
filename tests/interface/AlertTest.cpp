// Alerts: the answer by mouse and by keys, Go() waiting and Go(invoker) posting "which", button
// widths, the icon, and an invoker whose target is gone.
#include "WindowTestSupport.h"

#include <Alert.h>
#include <Button.h>
#include <Invoker.h>
#include <TextView.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace interface_test;
using BPrivate::WindowAccess;

namespace {

// Shows real alerts and answers them with synthetic clicks and keys, then checks what comes out.
// In the fixture-driven tests an alert goes up through ShowAlert(), is answered through PressKey()
// or Click(), and posts "which" to fTarget, a recording window with a thread of its own. Reading
// the answers therefore takes a fixed order: wait for the alert to close, wait for the target to
// go idle, then call Answers(). The tests of Go() without an invoker keep the blocked call off the
// test's thread and follow its progress through atomics.
constexpr uint32 kAnswer = 100;

class AlertTest : public testing::Test {
protected:
	void SetUp() override
	{
		fTarget = new RecordingWindow(BRect(100, 100, 300, 200), "Target");
		fTarget->Show();
	}

	void TearDown() override { Close(fTarget); }

	// Shows a three-button alert without waiting; its answers go to the target window.
	BAlert* ShowAlert(button_width widths = B_WIDTH_AS_USUAL)
	{
		// Three labels of clearly different length, so the width styles can be told apart; the
		// last one, index 2, is the default button that Enter presses.
		auto* alert = new BAlert("", "Something happened.\nWhat now?", "First", "Second choice",
			"OK", widths, B_INFO_ALERT);
		// Taken before Go(): once answered, the alert may be gone at any moment, and its pointer
		// with it. The messenger can still be asked then, which is what WaitClosed() does.
		fAlert = BMessenger(alert);
		EXPECT_EQ(alert->Go(new BInvoker(new BMessage(kAnswer), fTarget)), B_OK);
		return alert;
	}

	bool WaitClosed()
	{
		return tovaris_test::WaitUntil([&] { return !fAlert.IsValid(); });
	}

	// The answers the target got, in order.
	std::vector<int32> Answers()
	{
		std::vector<int32> answers;
		WithLock(fTarget, [&] {
			for (const BMessage& message : fTarget->fMessages) {
				if (message.what == kAnswer)
					answers.push_back(message.GetInt32("which", -1));
			}
		});
		return answers;
	}

	void PressKey(BAlert* alert, const char* bytes)
	{
		BMessage key = WindowAccess::KeyMessage(bytes);
		alert->PostMessage(&key, alert);
	}

	// Gives window coordinates, as Click() is passed them, not the button's own. The alert is
	// locked because its thread is already running when this is called.
	BPoint ButtonMiddle(BAlert* alert, int32 index)
	{
		BPoint middle;
		WithLock(alert, [&] {
			BButton* button = alert->ButtonAt(index);
			BRect frame = button->ConvertToWindow(button->Bounds());
			middle = BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
		});
		return middle;
	}

	RecordingWindow* fTarget;
	BMessenger fAlert;
};

TEST_F(AlertTest, ButtonPressedByMouse_PostsWhich_ThenCloses)
{
	for (int32 index = 0; index < 3; index++) {
		SCOPED_TRACE(index);
		BAlert* alert = ShowAlert();
		BPoint where = ButtonMiddle(alert, index);
		Click(alert, where);
		ASSERT_TRUE(WaitClosed());
		// The closed alert has posted its answer, but the target may not have handled it yet;
		// without this wait back() could read the previous round's answer or an empty list.
		ASSERT_TRUE(WaitIdle(fTarget));
		EXPECT_EQ(Answers().back(), index);
	}
	EXPECT_EQ(Answers().size(), 3u);
}

struct KeyCase {
	const char* name;
	// A button given Escape, or -1 for none.
	int32 cancel;
	char key;
	// The index expected in "which", or -1 when the key should leave the alert open.
	int32 expected;
};

const KeyCase kKeyCases[] = {
	{"enter presses the last button", -1, B_ENTER, 2},
	{"escape presses the cancel button", 0, B_ESCAPE, 0},
	{"enter still presses the last button with a cancel button", 0, B_ENTER, 2},
	{"escape without a cancel button does nothing", -1, B_ESCAPE, -1},
	{"other keys do nothing", 1, 'q', -1},
};

TEST_F(AlertTest, Keys_PressTheDefaultAndTheCancelButton)
{
	for (const KeyCase& test : kKeyCases) {
		SCOPED_TRACE(test.name);
		// Answers of earlier cases are still in the target. In the third case, for example, two
		// are there already and exactly three must be there afterwards.
		size_t before = Answers().size();
		BAlert* alert = ShowAlert();
		if (test.cancel >= 0)
			WithLock(alert, [&] { alert->SetShortcut(test.cancel, B_ESCAPE); });
		// PressKey() takes a terminated string, so the single key is given a zero byte after it.
		const char bytes[] = {test.key, 0};
		PressKey(alert, bytes);
		// A key that does nothing leaves the answer to the click after it, handled in order.
		if (test.expected < 0)
			Click(alert, ButtonMiddle(alert, 1));
		ASSERT_TRUE(WaitClosed());
		ASSERT_TRUE(WaitIdle(fTarget));
		ASSERT_EQ(Answers().size(), before + 1);
		// Where the key should do nothing, the click on button 1 gives the answer: had Enter's
		// button 2 or the cancel button 0 gone off instead, the value would be 2 or 0 rather than
		// 1.
		EXPECT_EQ(Answers().back(), test.expected < 0 ? 1 : test.expected);
	}
}

TEST_F(AlertTest, EnterOnAFocusedButton_PressesThatButton)
{
	BAlert* alert = ShowAlert();
	// Focus on button 0 must win over the default button, which would answer 2.
	WithLock(alert, [&] { alert->ButtonAt(0)->MakeFocus(true); });
	PressKey(alert, "\n");
	ASSERT_TRUE(WaitClosed());
	ASSERT_TRUE(WaitIdle(fTarget));
	EXPECT_EQ(Answers(), std::vector<int32>{0});
}

TEST_F(AlertTest, GoWithoutInvoker_BlocksUntilAnswered_AndReturnsTheIndex)
{
	std::atomic<BAlert*> shown{nullptr};
	// No button has index -2, so this value means that Go() has not returned.
	std::atomic<int32> result{-2};
	// Go() without an invoker holds its caller until the alert is answered. It runs on a second
	// thread so that this one stays free to press the key.
	std::thread caller([&] {
		auto* alert = new BAlert("Question", "Replace it?", "Cancel", "Replace");
		alert->SetShortcut(0, B_ESCAPE);
		fAlert = BMessenger(alert);
		// Published before Go(), since afterwards it would be too late: the other thread needs the
		// pointer to give the answer that lets Go() return.
		shown = alert;
		result = alert->Go();
	});
	ASSERT_TRUE(tovaris_test::WaitUntil([&] { return shown.load() != nullptr; }));
	BAlert* alert = shown.load();
	// The pointer is published before Go() shows the alert, so a key sent right away could come
	// too early. The alert stays alive through this loop because nothing has answered it.
	ASSERT_TRUE(tovaris_test::WaitUntil([&] {
		bool showing = false;
		WithLock(alert, [&] { showing = !alert->IsHidden(); });
		return showing;
	}));
	EXPECT_EQ(result.load(), -2);
	PressKey(alert, "\x1b");
	caller.join();
	EXPECT_EQ(result.load(), 0);
	// Asked through the messenger, not through `alert`, whose object is gone once Go() has
	// returned.
	EXPECT_FALSE(fAlert.IsValid());
}

// Go() called on a window's thread: the window keeps drawing what is asked of it meanwhile.
class DrawCounter : public BView {
public:
	DrawCounter() : BView(BRect(0, 0, 50, 50), "counter", B_FOLLOW_NONE, B_WILL_DRAW) {}
	void Draw(BRect) override { fDraws++; }

	// Raised on the window's thread while the test's thread reads it, hence atomic.
	std::atomic<int32> fDraws{0};
};

class AskingWindow : public RecordingWindow {
public:
	AskingWindow() : RecordingWindow(BRect(100, 300, 300, 400), "Asking") { AddChild(fCounter); }

	void MessageReceived(BMessage* message) override
	{
		// Other messages keep going to the recording base class; this one holds the window's
		// thread inside its handler until the alert is answered.
		if (message->what != 'ask!') {
			RecordingWindow::MessageReceived(message);
			return;
		}
		auto* alert = new BAlert("", "Go on?", "No", "Yes");
		// Drawn only if Go() updates this window while it waits: its thread is inside.
		fDrawsBefore = fCounter->fDraws.load();
		fCounter->Invalidate();
		// Set after fDrawsBefore and the Invalidate() call: a test that sees a pointer here can
		// rely on the count taken before it.
		fAlert = alert;
		fResult = alert->Go();
	}

	DrawCounter* fCounter = new DrawCounter;
	std::atomic<int32> fDrawsBefore{0};
	std::atomic<BAlert*> fAlert{nullptr};
	std::atomic<int32> fResult{-2};
};

TEST_F(AlertTest, GoOnAWindowsThread_KeepsThatWindowDrawing)
{
	auto* window = new AskingWindow;
	window->Show();
	ASSERT_TRUE(WaitIdle(window));
	window->PostMessage('ask!');
	ASSERT_TRUE(tovaris_test::WaitUntil([&] { return window->fAlert.load() != nullptr; }));
	EXPECT_TRUE(tovaris_test::WaitUntil(
		[&] { return window->fCounter->fDraws.load() > window->fDrawsBefore.load(); }));
	// Still -2, so the extra draw happened while Go() was waiting and not after it.
	EXPECT_EQ(window->fResult.load(), -2);
	BAlert* alert = window->fAlert.load();
	PressKey(alert, "\n");
	// Enter presses "Yes", index 1. Waiting for the result also makes sure that Go() has come back
	// before the window it was called on is closed.
	EXPECT_TRUE(tovaris_test::WaitUntil([&] { return window->fResult.load() == 1; }));
	Close(window);
}

TEST_F(AlertTest, InvokerWhoseTargetIsGone_StillCloses)
{
	auto* gone = new RecordingWindow(BRect(0, 0, 50, 50), "Gone");
	gone->Show();
	auto* alert = new BAlert("", "Nobody listens.", "OK");
	fAlert = BMessenger(alert);
	ASSERT_EQ(alert->Go(new BInvoker(new BMessage(kAnswer), gone)), B_OK);
	// The target is closed after Go() accepted the invoker and before the key, so the answer has
	// nowhere to go; the alert must close regardless.
	Close(gone);
	PressKey(alert, "\n");
	EXPECT_TRUE(WaitClosed());
}

struct WidthCase {
	button_width style;
	bool allEqual;
	// The width follows the button's own label, with less than 30 pixels added, instead of being
	// held to a minimum of 75.
	bool fromLabel;
};

TEST_F(AlertTest, ButtonWidths_FollowTheWidthStyle)
{
	const WidthCase cases[] = {{B_WIDTH_AS_USUAL, false, false}, {B_WIDTH_FROM_WIDEST, true, false},
		{B_WIDTH_FROM_LABEL, false, true}};
	for (WidthCase test : cases) {
		SCOPED_TRACE(test.style);
		BAlert* alert = ShowAlert(test.style);
		WithLock(alert, [&] {
			float widths[3];
			for (int32 i = 0; i < 3; i++) {
				BButton* button = alert->ButtonAt(i);
				// Width() is right minus left, one less than the pixels covered: bounds from 0 to
				// 74 give 74 for a button 75 pixels wide.
				widths[i] = button->Bounds().Width() + 1;
				float label = button->StringWidth(button->Label());
				EXPECT_GT(widths[i], label) << i;
				if (test.fromLabel)
					EXPECT_LT(widths[i], label + 30) << i;
				else
					EXPECT_GE(widths[i], 75) << i;
				EXPECT_LE(button->Frame().right, alert->Bounds().right) << i;
			}
			// Also checks the opposite: in the two styles that are not equal, at least one button
			// must differ from another.
			EXPECT_EQ(widths[0] == widths[1] && widths[1] == widths[2], test.allEqual);
			// Left to right, in the order given.
			EXPECT_LT(alert->ButtonAt(0)->Frame().right, alert->ButtonAt(1)->Frame().left);
			EXPECT_LT(alert->ButtonAt(1)->Frame().right, alert->ButtonAt(2)->Frame().left);
		});
		PressKey(alert, "\n");
		ASSERT_TRUE(WaitClosed());
	}
}

TEST_F(AlertTest, InfoIcon_IsDrawnOnTheStripe)
{
	BAlert* alert = ShowAlert();
	WithLock(alert, [&] {
		rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
		// Two samples at the same height: x 5 lies on the stripe and must be darker than the
		// panel, x 45 lies past it and must match the panel colour exactly.
		rgb_color stripe = WindowAccess::ReadPixel(alert, BPoint(5, 60));
		EXPECT_LT(stripe.red, panel.red);
		EXPECT_EQ(WindowAccess::ReadPixel(alert, BPoint(45, 60)), panel);
		// A blue disc with a white "i" in its middle.
		rgb_color disc = WindowAccess::ReadPixel(alert, BPoint(24, 21));
		EXPECT_GT(disc.blue, disc.red + 60);
		rgb_color mark = WindowAccess::ReadPixel(alert, BPoint(33, 25));
		EXPECT_EQ(mark, make_color(255, 255, 255));
	});
	PressKey(alert, "\n");
	ASSERT_TRUE(WaitClosed());
}

// The About box: the product name set bold and 24 points through the text view, the answer
// read from "which".
TEST_F(AlertTest, AboutBox_StylesTheNameThroughTheTextView_AndGrowsToFitIt)
{
	auto* alert = new BAlert("", "Tovaris\nA notice.\nTerms.\n\nVersion 1.0\n\n",
		"Tovaris's Webpage to Clipboard", "Ostrel's e-Mail address to Clipboard", "OK",
		B_WIDTH_FROM_LABEL, B_INFO_ALERT);
	fAlert = BMessenger(alert);
	BTextView* view = alert->TextView();
	ASSERT_NE(view, nullptr);
	// Measured before any styling, as the height that the styled text has to exceed.
	float plainHeight = view->TextHeight(0, view->CountLines() - 1);
	view->SetStylable(true);
	// Bytes 0 to 7 are "Tovaris". The SetFontAndColor() calls below name no range, so they act on
	// this selection.
	view->Select(0, 7);
	view->SetFontAndColor(be_bold_font, B_FONT_ALL);
	BFont font;
	// Read back from inside the name, so that raising the size to 24 keeps the bold face set just
	// before.
	view->GetFontAndColor(2, &font);
	font.SetSize(24);
	view->SetFontAndColor(&font, B_FONT_ALL);
	// Called after the styling, so the alert has to make room for the taller first line, which the
	// checks below measure.
	ASSERT_EQ(alert->Go(new BInvoker(new BMessage(kAnswer), fTarget)), B_OK);
	WithLock(alert, [&] {
		BFont name;
		view->GetFontAndColor(0, &name);
		EXPECT_EQ(name.Size(), 24);
		EXPECT_TRUE(name.Face() & B_BOLD_FACE);
		float styledHeight = view->TextHeight(0, view->CountLines() - 1);
		EXPECT_GT(styledHeight, plainHeight);
		EXPECT_GE(view->Bounds().Height() + 1, styledHeight);
		EXPECT_LT(view->Frame().bottom, alert->ButtonAt(0)->Frame().top);
		EXPECT_LE(alert->ButtonAt(0)->Frame().left, alert->ButtonAt(1)->Frame().left);
		// The name is drawn at the top of the text, not scrolled away.
		EXPECT_EQ(view->Bounds().top, 0);
		// ReadPixel() is given window coordinates, so the first 41 columns of the first line are
		// converted before the scan.
		BRect line = view->ConvertToWindow(BRect(0, 0, 40, view->LineHeight(0) - 1));
		// Counts pixels with a red value below 100; more than 20 of them mean that dark glyphs
		// really are there.
		int32 dark = 0;
		for (float x = line.left; x <= line.right; x++) {
			for (float y = line.top; y <= line.bottom; y++)
				dark += WindowAccess::ReadPixel(alert, BPoint(x, y)).red < 100 ? 1 : 0;
		}
		EXPECT_GT(dark, 20);
	});
	Click(alert, ButtonMiddle(alert, 1));
	ASSERT_TRUE(WaitClosed());
	ASSERT_TRUE(WaitIdle(fTarget));
	EXPECT_EQ(Answers(), std::vector<int32>{1});
}

} // namespace
