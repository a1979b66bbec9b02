// Buttons, check boxes and their invocation by mouse and keyboard; focus navigation; disabled
// controls; invokers.
#include "WindowTestSupport.h"

#include <Button.h>
#include <CheckBox.h>
#include <Invoker.h>
#include <StringView.h>

#include <gtest/gtest.h>

using namespace interface_test;

namespace {

// Drives a window holding two buttons, a check box and a string view with posted mouse and key
// messages, then checks control values, focus and the messages invoked. Controls post to their
// window unless given another target, and the recording window keeps what arrives in fMessages.
// Input is handled on the window's thread, so a test posts it, waits with WaitIdle(), and then
// looks at views or messages under WithLock(). The invoker tests at the end use BInvoker without a
// control.
constexpr uint32 kPressed = 'prsd';
constexpr uint32 kToggled = 'tgld';

class ControlsTest : public testing::Test {
protected:
	void SetUp() override
	{
		fWindow = new RecordingWindow(BRect(100, 100, 400, 300));
		// The tests click at fixed points that depend on these frames: (40, 20) is in this button,
		// (15, 60) in the check box and (120, 20) in the Cancel button.
		fButton = new BButton(BRect(10, 10, 85, 35), "okay", "Okay", new BMessage(kPressed));
		fCheckBox = new BCheckBox(BRect(10, 50, 160, 70), "auto", "Auto", new BMessage(kToggled));
		fOther = new BButton(BRect(100, 10, 175, 35), "cancel", "Cancel", new BMessage('cncl'));
		fText = new BStringView(BRect(10, 80, 160, 95), "status", "Status");
		// The order of adding is the order in which Tab visits the views: fButton, fCheckBox, then
		// fOther. fText sits between them to show that it is passed over.
		fWindow->AddChild(fButton);
		fWindow->AddChild(fCheckBox);
		fWindow->AddChild(fText);
		fWindow->AddChild(fOther);
		fWindow->Show();
	}

	void TearDown() override { Close(fWindow); }

	int32 Count(uint32 what) { return interface_test::Count(fWindow, what); }

	RecordingWindow* fWindow;
	BButton* fButton;
	BCheckBox* fCheckBox;
	BButton* fOther;
	BStringView* fText;
};

TEST_F(ControlsTest, Button_ReleasedInside_Invokes_WithTheControlsFields)
{
	Click(fWindow, BPoint(40, 20));
	ASSERT_TRUE(WaitIdle(fWindow));
	ASSERT_EQ(Count(kPressed), 1);
	WithLock(fWindow, [&] {
		const BMessage& message = fWindow->fMessages[0];
		// The field holds an untyped pointer, so the expected address is first converted to
		// BControl*; a conversion from another base class could give a different address.
		EXPECT_EQ(message.GetPointer("source"), (void*)static_cast<BControl*>(fButton));
		EXPECT_TRUE(message.HasInt64("when", 0));
		EXPECT_EQ(message.GetInt32("be:value", -1), B_CONTROL_OFF);
		// Invoking posts a copy: the button keeps its own message untouched.
		EXPECT_FALSE(fButton->Message()->HasPointer("source"));
		EXPECT_EQ(fButton->Value(), B_CONTROL_OFF);
	});
}

TEST_F(ControlsTest, Button_ReleasedOutside_DoesNotInvoke)
{
	// The third argument is where the button is released: y 120 is well below the button, which
	// ends at y 35.
	Click(fWindow, BPoint(40, 20), BPoint(40, 120));
	ASSERT_TRUE(WaitIdle(fWindow));
	EXPECT_EQ(Count(kPressed), 0);
	WithLock(fWindow, [&] { EXPECT_EQ(fButton->Value(), B_CONTROL_OFF); });
}

TEST_F(ControlsTest, Button_LooksPressed_OnlyWhileThePointerIsOverIt)
{
	using BPrivate::WindowAccess;
	// The last argument is the state of the mouse buttons, 1 while held and 0 on release. Press,
	// move and release are sent separately here so that the value can be read between them.
	Post(fWindow, WindowAccess::MouseMessage(B_MOUSE_DOWN, BPoint(40, 20), 1));
	ASSERT_TRUE(WaitIdle(fWindow));
	WithLock(fWindow, [&] { EXPECT_EQ(fButton->Value(), B_CONTROL_ON); });
	// The point is outside the button, yet the button must still learn of the move, as it has to
	// stop looking pressed.
	Post(fWindow, WindowAccess::MouseMessage(B_MOUSE_MOVED, BPoint(200, 200), 1));
	ASSERT_TRUE(WaitIdle(fWindow));
	WithLock(fWindow, [&] { EXPECT_EQ(fButton->Value(), B_CONTROL_OFF); });
	// Back over it and released there: pressed after all.
	Post(fWindow, WindowAccess::MouseMessage(B_MOUSE_MOVED, BPoint(30, 25), 1));
	Post(fWindow, WindowAccess::MouseMessage(B_MOUSE_UP, BPoint(30, 25), 0));
	ASSERT_TRUE(WaitIdle(fWindow));
	EXPECT_EQ(Count(kPressed), 1);
}

struct KeyCase {
	// Also becomes part of the test's name, where only letters, digits and underscores are
	// allowed.
	const char* name;
	const char* bytes;
	bool invokes;
};

// Only the name, so that listed test names do not carry the object's bytes.
void PrintTo(const KeyCase& item, std::ostream* out)
{
	*out << item.name;
}

// Joins the fixture's window and controls with a KeyCase parameter, so every key starts with a
// fresh window.
class ButtonKeyTest : public ControlsTest, public testing::WithParamInterface<KeyCase> {};

TEST_P(ButtonKeyTest, FocusedButton_SpaceOrEnterInvoke)
{
	// Keys go to the view with the focus, and after Show() no control has it, as the test after
	// this one relies on.
	WithLock(fWindow, [&] { fButton->MakeFocus(true); });
	Type(fWindow, GetParam().bytes);
	ASSERT_TRUE(WaitIdle(fWindow));
	EXPECT_EQ(Count(kPressed), GetParam().invokes ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Keys, ButtonKeyTest,
	testing::Values(KeyCase{"Space", " ", true}, KeyCase{"Enter", "\n", true},
		KeyCase{"Letter", "a", false}, KeyCase{"Escape", "\x1b", false}),
	[](const testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(ControlsTest, Key_WithoutFocus_InvokesNothing)
{
	Type(fWindow, " ");
	ASSERT_TRUE(WaitIdle(fWindow));
	EXPECT_EQ(Count(kPressed), 0);
	EXPECT_EQ(Count(kToggled), 0);
}

TEST_F(ControlsTest, CheckBox_ClickToggles_AndSendsTheNewValue)
{
	Click(fWindow, BPoint(15, 60));
	ASSERT_TRUE(WaitIdle(fWindow));
	WithLock(fWindow, [&] { EXPECT_EQ(fCheckBox->Value(), B_CONTROL_ON); });
	// A different spot from the first click, x 100 instead of 15, but still within the frame from
	// 10 to 160: the box toggles away from its left edge too.
	Click(fWindow, BPoint(100, 60));
	ASSERT_TRUE(WaitIdle(fWindow));
	WithLock(fWindow, [&] {
		EXPECT_EQ(fCheckBox->Value(), B_CONTROL_OFF);
		// An exact count, so a press or release that sent a message of its own would fail here.
		ASSERT_EQ(fWindow->fMessages.size(), 2u);
		EXPECT_EQ(fWindow->fMessages[0].GetInt32("be:value", -1), B_CONTROL_ON);
		EXPECT_EQ(fWindow->fMessages[1].GetInt32("be:value", -1), B_CONTROL_OFF);
	});
}

TEST_F(ControlsTest, CheckBox_ReleasedOutside_StaysAsItWas)
{
	Click(fWindow, BPoint(15, 60), BPoint(15, 150));
	ASSERT_TRUE(WaitIdle(fWindow));
	WithLock(fWindow, [&] { EXPECT_EQ(fCheckBox->Value(), B_CONTROL_OFF); });
	EXPECT_EQ(Count(kToggled), 0);
}

TEST_F(ControlsTest, CheckBox_SpaceToggles_WhenFocused)
{
	WithLock(fWindow, [&] { fCheckBox->MakeFocus(); });
	// Three toggles from off give on, off, on. An odd number leaves a changed value, and the count
	// of three shows that none was lost.
	Type(fWindow, " ");
	Type(fWindow, " ");
	Type(fWindow, " ");
	ASSERT_TRUE(WaitIdle(fWindow));
	WithLock(fWindow, [&] { EXPECT_EQ(fCheckBox->Value(), B_CONTROL_ON); });
	EXPECT_EQ(Count(kToggled), 3);
}

TEST_F(ControlsTest, Tab_MovesTheFocus_InOrder_PassingOverDisabledAndNonNavigable)
{
	WithLock(fWindow, [&] { fCheckBox->SetEnabled(false); });
	std::vector<BView*> seen;
	for (int i = 0; i < 3; i++) {
		Type(fWindow, "\t");
		ASSERT_TRUE(WaitIdle(fWindow));
		// Recorded after each Tab has been handled; posting the three together would show just the
		// final focus.
		WithLock(fWindow, [&] { seen.push_back(fWindow->CurrentFocus()); });
	}
	// The string view is not navigable and the check box is disabled; the focus wraps around.
	EXPECT_EQ(seen, (std::vector<BView*>{fButton, fOther, fButton}));

	// Backwards from fButton, the first in order, wraps round to fOther, the last.
	Type(fWindow, "\t", B_SHIFT_KEY);
	ASSERT_TRUE(WaitIdle(fWindow));
	WithLock(fWindow, [&] { EXPECT_EQ(fWindow->CurrentFocus(), fOther); });

	// Enabled again, the check box returns to its old place: Tab wraps from fOther to fButton and
	// then reaches the box.
	WithLock(fWindow, [&] { fCheckBox->SetEnabled(true); });
	Type(fWindow, "\t");
	ASSERT_TRUE(WaitIdle(fWindow));
	WithLock(fWindow, [&] { EXPECT_EQ(fWindow->CurrentFocus(), fButton); });
	Type(fWindow, "\t");
	ASSERT_TRUE(WaitIdle(fWindow));
	WithLock(fWindow, [&] { EXPECT_EQ(fWindow->CurrentFocus(), fCheckBox); });
}

TEST_F(ControlsTest, Disabling_ClearsNavigable_AndEnablingRestoresOnlyWhatWasThere)
{
	WithLock(fWindow, [&] {
		// Made with flags that leave out B_NAVIGABLE, so enabling it must not add the flag.
		auto* plain = new BButton(BRect(100, 100, 150, 120), "plain", "Plain", nullptr,
			B_FOLLOW_NONE, B_WILL_DRAW);
		fWindow->AddChild(plain);
		struct Case {
			BControl* control;
			bool navigable;
		};
		for (const Case& c : {Case{fButton, true}, Case{fCheckBox, true}, Case{plain, false}}) {
			c.control->SetEnabled(false);
			// Disabling twice is deliberate. If the second call recorded the flag afresh, it would
			// find it already cleared, and enabling could no longer restore it.
			c.control->SetEnabled(false);
			EXPECT_FALSE(c.control->Flags() & B_NAVIGABLE) << c.control->Name();
			c.control->SetEnabled(true);
			EXPECT_EQ((c.control->Flags() & B_NAVIGABLE) != 0, c.navigable) << c.control->Name();
			// The other flags must come through the change untouched.
			EXPECT_TRUE(c.control->Flags() & B_WILL_DRAW) << c.control->Name();
		}
	});
}

TEST_F(ControlsTest, MakeFocus_TakesTheFocusFromTheOtherView)
{
	WithLock(fWindow, [&] {
		fButton->MakeFocus();
		EXPECT_TRUE(fButton->IsFocus());
		fOther->MakeFocus();
		EXPECT_FALSE(fButton->IsFocus());
		EXPECT_EQ(fWindow->CurrentFocus(), fOther);
		fOther->MakeFocus(false);
		// Giving up the focus leaves the window with none; it does not go back to fButton, which
		// had it before.
		EXPECT_EQ(fWindow->CurrentFocus(), nullptr);
	});
}

TEST_F(ControlsTest, DisabledControls_IgnoreMouseAndKeyboard)
{
	WithLock(fWindow, [&] {
		fButton->SetEnabled(false);
		fCheckBox->SetEnabled(false);
	});
	Click(fWindow, BPoint(40, 20));
	Click(fWindow, BPoint(15, 60));
	// Tab would pass over a disabled control, so the focus is set directly to try the key on it.
	WithLock(fWindow, [&] { fButton->MakeFocus(); });
	Type(fWindow, " ");
	WithLock(fWindow, [&] { fCheckBox->MakeFocus(); });
	Type(fWindow, " ");
	ASSERT_TRUE(WaitIdle(fWindow));
	EXPECT_EQ(Count(kPressed), 0);
	EXPECT_EQ(Count(kToggled), 0);
	WithLock(fWindow, [&] {
		EXPECT_EQ(fButton->Value(), B_CONTROL_OFF);
		EXPECT_EQ(fCheckBox->Value(), B_CONTROL_OFF);
	});
}

TEST_F(ControlsTest, ControlDisabledWhilePressed_DoesNotInvokeOnRelease)
{
	using BPrivate::WindowAccess;
	Post(fWindow, WindowAccess::MouseMessage(B_MOUSE_DOWN, BPoint(40, 20), 1));
	// The press has to be handled before the button is disabled; otherwise the button would be
	// disabled when pressed, which is a different case.
	ASSERT_TRUE(WaitIdle(fWindow));
	WithLock(fWindow, [&] { fButton->SetEnabled(false); });
	Post(fWindow, WindowAccess::MouseMessage(B_MOUSE_UP, BPoint(40, 20), 0));
	ASSERT_TRUE(WaitIdle(fWindow));
	// Whether to invoke is thus decided by the state at release, not by the one at the press.
	EXPECT_EQ(Count(kPressed), 0);
}

TEST_F(ControlsTest, Target_IsTheWindow_UnlessSetOtherwise)
{
	auto* receiver = new RecordingWindow(BRect(0, 0, 50, 50), "Receiver");
	receiver->Show();
	WithLock(fWindow, [&] {
		EXPECT_EQ(fButton->Target(), fWindow);
		EXPECT_EQ(fOther->SetTarget(receiver), B_OK);
	});
	Click(fWindow, BPoint(120, 20));
	// The order of the waits matters: fWindow's thread handles the click and posts to the
	// receiver, so the receiver can be called idle too early unless fWindow is finished first.
	ASSERT_TRUE(WaitIdle(fWindow));
	ASSERT_TRUE(WaitIdle(receiver));
	WithLock(receiver, [&] {
		ASSERT_EQ(receiver->fMessages.size(), 1u);
		EXPECT_EQ(receiver->fMessages[0].what, (uint32)'cncl');
	});
	Close(receiver);
}

TEST_F(ControlsTest, SetLabelValueAndText_AreKept)
{
	WithLock(fWindow, [&] {
		fButton->SetLabel("Save as...");
		EXPECT_STREQ(fButton->Label(), "Save as...");
		fCheckBox->SetValue(B_CONTROL_ON);
		EXPECT_EQ(fCheckBox->Value(), B_CONTROL_ON);
		fText->SetText("Ir receiver found!");
		EXPECT_STREQ(fText->Text(), "Ir receiver found!");
	});
}

TEST_F(ControlsTest, ControlsAndText_TakeTheParentsViewColour)
{
	WithLock(fWindow, [&] {
		auto* panel = new BView(BRect(200, 100, 290, 190), "panel", B_FOLLOW_NONE, 0);
		panel->SetViewColor(200, 200, 200);
		auto* text = new BStringView(BRect(0, 0, 80, 15), "text", "Prompt");
		auto* box = new BCheckBox(BRect(0, 20, 80, 40), "box", "Box", nullptr);
		// The children join the panel before it joins the window, and nothing sets a colour on
		// them; they must end up with the 200, 200, 200 that the panel was given beforehand.
		panel->AddChild(text);
		panel->AddChild(box);
		fWindow->AddChild(panel);
		EXPECT_EQ(text->ViewColor(), make_color(200, 200, 200));
		EXPECT_EQ(box->ViewColor(), make_color(200, 200, 200));
		EXPECT_EQ(box->LowColor(), make_color(200, 200, 200));
	});
}

TEST(Invoker, Invoke_PostsACopy_ToTheTarget)
{
	auto* window = new RecordingWindow(BRect(0, 0, 50, 50));
	window->Show();
	BMessage* message = new BMessage('invk');
	message->AddInt32("which", 2);
	// The invoker takes ownership of the message, so it is made with new and not deleted here.
	BInvoker invoker(message, window);
	EXPECT_EQ(invoker.Command(), (uint32)'invk');
	EXPECT_EQ(invoker.Invoke(), B_OK);
	BMessage other('othr');
	// Sends `other` in place of the invoker's own message for this one call. It lives on the stack
	// and stays the caller's.
	EXPECT_EQ(invoker.Invoke(&other), B_OK);
	ASSERT_TRUE(WaitIdle(window));
	WithLock(window, [&] {
		ASSERT_EQ(window->fMessages.size(), 2u);
		EXPECT_EQ(window->fMessages[0].GetInt32("which", 0), 2);
		EXPECT_EQ(window->fMessages[1].what, (uint32)'othr');
	});

	invoker.SetMessage(nullptr);
	// With no message of its own and none passed in, there is nothing to send, and the call says
	// so with an error even though the target is still there.
	EXPECT_EQ(invoker.Invoke(), B_BAD_VALUE);
	Close(window);
}

TEST(Invoker, SetTarget_ToAHandlerWithoutLooper_Fails)
{
	// A handler not added to a looper has no thread to receive messages, so it cannot serve as a
	// target; the invoker is left without a valid one and Invoke() fails as well.
	BHandler loose("loose");
	BInvoker invoker(new BMessage('invk'), nullptr);
	EXPECT_NE(invoker.SetTarget(&loose), B_OK);
	EXPECT_FALSE(invoker.Messenger().IsValid());
	EXPECT_NE(invoker.Invoke(), B_OK);
}

} // namespace
