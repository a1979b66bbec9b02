// Windows as loopers: showing and hiding, activation, pulse, shortcuts, quit requests, locking
// from other threads, the view tree's hooks, coalesced drawing, and input for views that went
// away meanwhile.
#include "WindowTestSupport.h"

#include <Button.h>
#include <Messenger.h>

#include <gtest/gtest.h>

#include <thread>

using namespace interface_test;
using BPrivate::WindowAccess;

namespace {

// Records the codes of messages delivered to a view, for tests that drive windows from outside and
// then look at what was recorded. A test builds its window and views while it still holds the lock
// the window was constructed with, and the first Show() starts the window's own thread. After that
// it posts or changes something, waits until the window is idle, and reads the records under the
// window's lock. Tests that do not show the window run its hooks in their own thread and end with
// Quit() on the spot. Other helper views add, remove or delete views from inside a hook.
class MessageView : public ProbeView {
public:
	using ProbeView::ProbeView;
	// Nothing is passed on to ProbeView, so whatever reaches the view ends up in the list, in
	// order of arrival, and the tests can compare the whole list.
	void MessageReceived(BMessage* message) override { fWhats.push_back(message->what); }
	std::vector<uint32> fWhats;
};

TEST(Window, HideAndShow_Nest_AndAHiddenWindowKeepsRunning)
{
	auto* window = new RecordingWindow(BRect(0, 0, 100, 100));
	EXPECT_TRUE(window->IsHidden());
	window->Show();
	EXPECT_FALSE(window->IsHidden());
	window->Hide();
	// Hides are counted. With two of them outstanding, the next Show() takes back one and the
	// window stays hidden; the Show() near the end takes back the other.
	window->Hide();
	EXPECT_TRUE(window->IsHidden());
	window->Show();
	EXPECT_TRUE(window->IsHidden());
	// Hidden, the window still handles what is posted to it.
	window->PostMessage('hid1');
	// The message is handled in the window's thread, so the test must wait before it looks, and
	// then hold the lock while it reads the list.
	ASSERT_TRUE(WaitIdle(window));
	WithLock(window, [&] {
		// An ASSERT in a lambda leaves just the lambda: it guards the access to element 0, and the
		// test still goes on to Close().
		ASSERT_EQ(window->fMessages.size(), 1u);
		EXPECT_EQ(window->fMessages[0].what, (uint32)'hid1');
	});
	window->Show();
	EXPECT_FALSE(window->IsHidden());
	Close(window);
}

TEST(Window, StartedHiddenAndMinimized_AsThePopupIs_RunsItsLoop)
{
	auto* window = new RecordingWindow(BRect(0, 0, 400, 100));
	// The order keeps the window out of sight throughout: Show() starts the loop while the window
	// is minimized, and Hide() comes before the minimizing is taken back. One Show() and one
	// Hide() cancel out, so it ends up hidden.
	window->Minimize(true);
	window->Show();
	window->Hide();
	window->Minimize(false);
	EXPECT_TRUE(window->IsHidden());
	EXPECT_FALSE(window->IsMinimized());
	window->PostMessage('pop1');
	ASSERT_TRUE(WaitIdle(window));
	WithLock(window, [&] { EXPECT_EQ(window->fMessages.size(), 1u); });
	Close(window);
}

// What is never seen is not drawn: a window started hidden draws its views once shown, and a
// window hidden again draws what changed meanwhile only when it is shown again.
TEST(Window, AHiddenWindow_DrawsWhenShown_NotBefore)
{
	auto* window = new RecordingWindow(BRect(0, 0, 400, 100));
	auto* view = new ProbeView(BRect(10, 10, 50, 50), "probe");
	window->AddChild(view);
	window->Minimize(true);
	window->Show();
	window->Hide();
	window->Minimize(false);
	ASSERT_TRUE(WaitIdle(window));
	WithLock(window, [&] {
		EXPECT_EQ(view->fDraws, 0);
		view->Invalidate();
	});
	// Drawing happens later, in the window's thread. Without this wait a count of 0 would prove
	// nothing, as the window would not have had its chance to draw.
	ASSERT_TRUE(WaitIdle(window));
	WithLock(window, [&] { EXPECT_EQ(view->fDraws, 0); });

	window->Show();
	ASSERT_TRUE(WaitIdle(window));
	int32 shown = 0;
	WithLock(window, [&] {
		// Showing may take more than one round of drawing, so the count reached here becomes the
		// base: it must stay equal while the window is hidden and grow once it is shown.
		shown = view->fDraws;
		EXPECT_GE(shown, 1);
	});
	window->Hide();
	WithLock(window, [&] { view->Invalidate(); });
	ASSERT_TRUE(WaitIdle(window));
	WithLock(window, [&] { EXPECT_EQ(view->fDraws, shown); });
	window->Show();
	ASSERT_TRUE(WaitIdle(window));
	WithLock(window, [&] { EXPECT_GT(view->fDraws, shown); });
	Close(window);
}

TEST(Window, Minimize_IsReported)
{
	auto* window = new RecordingWindow(BRect(0, 0, 100, 100));
	window->Show();
	window->Minimize(true);
	// Read without a wait: Minimize() must have changed the answer by the time it returns.
	EXPECT_TRUE(window->IsMinimized());
	window->Minimize(false);
	EXPECT_FALSE(window->IsMinimized());
	Close(window);
}

TEST(Window, NeverShown_QuitDeletesAtOnce)
{
	// The flag belongs to the test because it is read after the window, and every field in it, is
	// gone.
	std::atomic<bool> deleted{false};
	auto* window = new RecordingWindow(BRect(0, 0, 100, 100));
	window->fDeleted = &deleted;
	// No loop was started, so there is no other thread to do the deleting: it happens inside this
	// call, which is made with the lock held since construction. That is why the flag can be
	// checked without waiting.
	window->Quit();
	EXPECT_TRUE(deleted);
}

TEST(Window, Showing_ActivatesIt_AndTheOtherWindowHearsItLostActivation)
{
	auto* first = new RecordingWindow(BRect(0, 0, 100, 100), "First");
	auto* view = new ProbeView(BRect(0, 0, 10, 10), "probe");
	first->AddChild(view);
	first->Show();
	ASSERT_TRUE(WaitIdle(first));
	WithLock(first, [&] {
		EXPECT_TRUE(first->IsActive());
		EXPECT_EQ(first->fActivations, std::vector<bool>{true});
		EXPECT_EQ(view->fActivations, std::vector<bool>{true});
	});

	auto* second = new RecordingWindow(BRect(0, 0, 100, 100), "Second");
	second->Show();
	// The window that causes the change is waited for first: the other could be idle simply
	// because the news has not reached it yet. After first->Activate() the two waits are swapped
	// for the same reason.
	ASSERT_TRUE(WaitIdle(second));
	ASSERT_TRUE(WaitIdle(first));
	WithLock(first, [&] {
		EXPECT_FALSE(first->IsActive());
		EXPECT_EQ(view->fActivations, (std::vector<bool>{true, false}));
	});
	EXPECT_TRUE(second->IsActive());

	first->Activate();
	ASSERT_TRUE(WaitIdle(first));
	ASSERT_TRUE(WaitIdle(second));
	EXPECT_TRUE(first->IsActive());
	EXPECT_FALSE(second->IsActive());
	Close(second);
	Close(first);
}

TEST(Window, Pulse_ReachesViewsThatAskForIt)
{
	auto* window = new RecordingWindow(BRect(0, 0, 100, 100));
	auto* pulsed = new ProbeView(BRect(0, 0, 10, 10), "pulsed", B_FOLLOW_NONE,
		B_WILL_DRAW | B_PULSE_NEEDED);
	auto* quiet = new ProbeView(BRect(20, 0, 30, 10), "quiet");
	window->AddChild(pulsed);
	window->AddChild(quiet);
	// The rate is in microseconds: 10000 is 10 ms, so the three pulses waited for take about 30
	// ms.
	window->SetPulseRate(10000);
	window->Show();
	EXPECT_TRUE(tovaris_test::WaitUntil([&] { return pulsed->fPulses.load() >= 3; }));
	// Three pulses have gone round by now, so a 0 means that this view was passed over, not that
	// it is too early to tell. Both counters are atomic and need no lock.
	EXPECT_EQ(quiet->fPulses.load(), 0);
	EXPECT_EQ(window->PulseRate(), 10000);
	Close(window);
}

TEST(Window, CommandShortcut_PostsToItsTarget_LettersInEitherCase)
{
	auto* window = new RecordingWindow(BRect(0, 0, 100, 100));
	auto* view = new MessageView(BRect(0, 0, 10, 10), "target");
	window->AddChild(view);
	window->AddShortcut('A', B_COMMAND_KEY, new BMessage(B_ABOUT_REQUESTED), view);
	window->Show();
	// One of these three keys runs the shortcut: the second comes without the command key, and the
	// third is a letter with no shortcut. The match is between a typed "a" and a registered 'A'.
	Type(window, "a", B_COMMAND_KEY);
	Type(window, "a");
	Type(window, "b", B_COMMAND_KEY);
	// One wait for the keys and one for the message that the shortcut posts in turn.
	ASSERT_TRUE(WaitIdle(window));
	ASSERT_TRUE(WaitIdle(window));
	WithLock(window, [&] {
		EXPECT_EQ(view->fWhats, std::vector<uint32>{B_ABOUT_REQUESTED});
		// Found with modifiers 0 although it was added with B_COMMAND_KEY: the command key is
		// implied.
		EXPECT_TRUE(window->HasShortcut('a', 0));
		window->RemoveShortcut('a', B_COMMAND_KEY);
		EXPECT_FALSE(window->HasShortcut('a', 0));
	});
	Close(window);
}

// Ctrl answers as Alt does, as the Linux desktop's shortcuts do; a key with both is neither. The
// display sends Ctrl+A as the control character with the letter as its raw character.
TEST(Window, ShortcutKey_IsAltOrCtrl_NotBoth)
{
	auto* window = new RecordingWindow(BRect(0, 0, 100, 100));
	auto* view = new MessageView(BRect(0, 0, 10, 10), "target");
	window->AddChild(view);
	window->AddShortcut('A', B_COMMAND_KEY, new BMessage(B_ABOUT_REQUESTED), view);
	window->Show();
	struct Case {
		const char* what;
		const char* bytes;
		uint32 modifiers;
		bool runs;
	};
	// Shift beside Ctrl still runs the shortcut, which was added without Shift. B_OPTION_KEY alone
	// does not.
	const Case cases[] = {
		{"Alt+A", "a", B_COMMAND_KEY, true},
		{"Ctrl+A", "\x01", B_CONTROL_KEY, true},
		{"Ctrl+Shift+A", "\x01", B_CONTROL_KEY | B_SHIFT_KEY, true},
		{"Ctrl+Alt+A", "\x01", B_CONTROL_KEY | B_COMMAND_KEY, false},
		{"Super+A", "a", B_OPTION_KEY, false},
		{"A", "a", 0, false},
	};
	for (const Case& test : cases) {
		SCOPED_TRACE(test.what);
		// The view serves all the cases, so its list is emptied before each one; otherwise a
		// message from "Alt+A" would still be there when "A" expects none.
		WithLock(window, [&] { view->fWhats.clear(); });
		BMessage key = BPrivate::WindowAccess::KeyMessage(test.bytes, test.modifiers);
		// With Ctrl the bytes are "\x01", which holds no letter to compare with 'A'. The raw
		// character supplies it, and is set alike for every case so that the modifiers decide the
		// outcome.
		key.ReplaceInt32("raw_char", 'a');
		Post(window, key);
		ASSERT_TRUE(WaitIdle(window));
		WithLock(window, [&] {
			EXPECT_EQ(view->fWhats,
				test.runs ? std::vector<uint32>{B_ABOUT_REQUESTED} : std::vector<uint32>{});
		});
	}
	Close(window);
}

TEST(Window, QuitRequest_AsTheCloseBoxSendsIt_ClosesOnlyWhenAgreed)
{
	std::atomic<bool> deleted{false};
	auto* window = new RecordingWindow(BRect(0, 0, 100, 100));
	window->fDeleted = &deleted;
	// Set without the lock because the window's thread does not run before Show(). The later
	// change to true has to take it.
	window->fAllowQuit = false;
	window->Show();
	window->PostMessage(B_QUIT_REQUESTED);
	ASSERT_TRUE(WaitIdle(window));
	EXPECT_EQ(window->fQuitRequests.load(), 1);
	EXPECT_FALSE(deleted);

	WithLock(window, [&] { window->fAllowQuit = true; });
	// Made while the window exists, because the messenger is what can still be asked once the
	// window is gone; the window pointer must not be used after that.
	BMessenger messenger(window);
	messenger.SendMessage(B_QUIT_REQUESTED);
	// Waits for the flag instead of for an idle window, since the window deletes itself in its own
	// thread and could vanish during such a wait.
	EXPECT_TRUE(tovaris_test::WaitUntil([&] { return deleted.load(); }));
	// A looper that is gone cannot be locked.
	EXPECT_FALSE(messenger.LockTarget());
	EXPECT_FALSE(messenger.IsValid());
}

TEST(Window, LockLooper_FromAnotherThread_IsRecursive_AndSerialisesWithTheWindow)
{
	auto* window = new RecordingWindow(BRect(0, 0, 200, 100));
	auto* button = new BButton(BRect(10, 10, 80, 30), "b", "Okay", new BMessage('okay'));
	window->AddChild(button);
	window->Show();
	std::thread other([&] {
		// The button's looper is the window, so both calls take the same lock. The count is
		// therefore 2, and both unlocks are needed before the window's thread can go on.
		ASSERT_TRUE(button->LockLooper());
		ASSERT_TRUE(window->Lock());
		EXPECT_EQ(window->CountLocks(), 2);
		button->SetEnabled(false);
		button->SetLabel("Busy");
		window->Unlock();
		button->UnlockLooper();
	});
	other.join();
	WithLock(window, [&] {
		EXPECT_FALSE(button->IsEnabled());
		EXPECT_STREQ(button->Label(), "Busy");
	});
	Close(window);
}

class BuildingView : public ProbeView {
public:
	using ProbeView::ProbeView;
	void AttachedToWindow() override
	{
		ProbeView::AttachedToWindow();
		// The hook runs again whenever the view is added to a window. Without this check the
		// second AddChild() in the test below would leave the parent with two children.
		if (fChild == nullptr) {
			fChild = new ProbeView(BRect(1, 1, 5, 5), "child");
			// This view is already attached here, so AddChild() attaches the child at once, in the
			// middle of the window's own walk. That walk must then not attach the child a second
			// time.
			AddChild(fChild);
		}
	}
	ProbeView* fChild = nullptr;
};

TEST(Window, ChildrenBuiltInAttachedToWindow_AreAttachedOnce)
{
	auto* window = new RecordingWindow(BRect(0, 0, 100, 100));
	auto* parent = new BuildingView(BRect(0, 0, 50, 50), "parent");
	window->AddChild(parent);
	// The window has not been shown and this thread still holds its lock, so the lock merely nests
	// and the hooks have already run when AddChild() returns. No wait is needed.
	WithLock(window, [&] {
		ASSERT_NE(parent->fChild, nullptr);
		EXPECT_EQ(parent->fEvents, (std::vector<std::string>{"attached", "all attached"}));
		EXPECT_EQ(parent->fChild->fEvents, (std::vector<std::string>{"attached", "all attached"}));
		EXPECT_EQ(parent->fChild->Window(), window);

		// Attached again elsewhere, the parent builds nothing new.
		window->RemoveChild(parent);
		EXPECT_EQ(parent->Window(), nullptr);
		EXPECT_EQ(parent->fChild->Window(), nullptr);
		EXPECT_EQ(parent->fChild->fEvents.back(), "detached");
		window->AddChild(parent);
		EXPECT_EQ(parent->CountChildren(), 1);
	});
	window->Show();
	Close(window);
}

TEST(Window, Invalidations_AreDrawnTogether_AndOnlyWhereAsked)
{
	auto* window = new RecordingWindow(BRect(0, 0, 200, 100));
	// Frames include their last pixel: this view ends at 99 and the other starts at 100, so they
	// share nothing and drawing one gives no cause to draw the other.
	auto* left = new ProbeView(BRect(0, 0, 99, 99), "left");
	auto* right = new ProbeView(BRect(100, 0, 199, 99), "right");
	window->AddChild(left);
	window->AddChild(right);
	window->Show();
	WithLock(window, [&] {
		// Draws what showing the window left pending, so that the counts taken next change through
		// the invalidations below alone.
		window->UpdateIfNeeded();
		int32 leftDraws = left->fDraws;
		int32 rightDraws = right->fDraws;
		EXPECT_GE(leftDraws, 1);
		// The lock keeps the window's thread from drawing between these calls. The whole view, a
		// part and the whole view again merge into one Draw().
		left->Invalidate();
		left->Invalidate(BRect(10, 10, 20, 20));
		left->Invalidate();
		window->UpdateIfNeeded();
		EXPECT_EQ(left->fDraws, leftDraws + 1);
		EXPECT_EQ(right->fDraws, rightDraws);

		left->Invalidate(BRect(10, 20, 30, 40));
		window->UpdateIfNeeded();
		// The update rectangle is exactly the one asked for, which also shows that the earlier,
		// larger invalidations were used up by the previous update.
		EXPECT_EQ(left->fLastUpdate, BRect(10, 20, 30, 40));
		EXPECT_EQ(right->fDraws, rightDraws);
		EXPECT_FALSE(window->NeedsUpdate());
	});
	Close(window);
}

TEST(Window, HiddenView_IsNeitherDrawnNorHit)
{
	auto* window = new RecordingWindow(BRect(0, 0, 200, 100));
	auto* view = new ProbeView(BRect(10, 10, 50, 50), "probe");
	window->AddChild(view);
	window->Show();
	WithLock(window, [&] {
		window->UpdateIfNeeded();
		view->Hide();
		EXPECT_TRUE(view->IsHidden());
		int32 draws = view->fDraws;
		// ChildAt(0) is the hidden view itself, the window's one child. Its invalidation draws
		// nothing now, and after Show() the view is drawn once, not a second time for this
		// request.
		window->ChildAt(0)->Invalidate();
		window->UpdateIfNeeded();
		EXPECT_EQ(view->fDraws, draws);
		EXPECT_EQ(window->FindView(BPoint(20, 20)), nullptr);
		view->Show();
		window->UpdateIfNeeded();
		EXPECT_EQ(view->fDraws, draws + 1);
		EXPECT_EQ(window->FindView(BPoint(20, 20)), view);
	});
	Close(window);
}

TEST(Window, PressOnAViewRemovedBeforeItArrives_IsDropped)
{
	auto* window = new RecordingWindow(BRect(0, 0, 200, 100));
	auto* parent = new ProbeView(BRect(0, 0, 150, 90), "parent");
	auto* child = new ProbeView(BRect(10, 10, 50, 50), "child");
	window->AddChild(parent);
	parent->AddChild(child);
	window->Show();
	// The lock is held from the events to the delete, so the window's thread cannot handle the
	// press while the child still exists. Afterwards (20, 20) lies over the parent, whose zero
	// counts show that the press is not given a new target.
	WithLock(window, [&] {
		BMessage down = WindowAccess::MouseMessage(B_MOUSE_DOWN, BPoint(20, 20), 1);
		WindowAccess::DisplayEvent(window, &down);
		BMessage up = WindowAccess::MouseMessage(B_MOUSE_UP, BPoint(20, 20), 0);
		WindowAccess::DisplayEvent(window, &up);
		parent->RemoveChild(child);
		delete child;
	});
	ASSERT_TRUE(WaitIdle(window));
	WithLock(window, [&] {
		EXPECT_EQ(parent->fMouseDowns, 0);
		EXPECT_EQ(parent->fMouseUps, 0);
	});
	Close(window);
}

TEST(Window, ButtonRemovedWhilePressed_GetsNothingMore_AndNothingElseDoes)
{
	auto* window = new RecordingWindow(BRect(0, 0, 200, 100));
	auto* parent = new ProbeView(BRect(0, 0, 150, 90), "parent");
	auto* button = new BButton(BRect(10, 10, 80, 30), "b", "Okay", new BMessage('okay'));
	window->AddChild(parent);
	parent->AddChild(button);
	window->Show();
	Post(window, WindowAccess::MouseMessage(B_MOUSE_DOWN, BPoint(20, 20), 1));
	// Unlike in the test before, the press is handled first, so the button is being pressed when
	// it is removed.
	ASSERT_TRUE(WaitIdle(window));
	WithLock(window, [&] {
		button->RemoveSelf();
		delete button;
	});
	Post(window, WindowAccess::MouseMessage(B_MOUSE_MOVED, BPoint(25, 20), 1));
	Post(window, WindowAccess::MouseMessage(B_MOUSE_UP, BPoint(25, 20), 0));
	ASSERT_TRUE(WaitIdle(window));
	WithLock(window, [&] {
		// The release at (25, 20) falls inside the parent, where the button used to be, yet the
		// parent must not get it. The empty message list shows that the button's 'okay' was not
		// sent either.
		EXPECT_EQ(parent->fMouseUps, 0);
		EXPECT_TRUE(window->fMessages.empty());
	});
	// The next press is delivered again.
	Click(window, BPoint(100, 60));
	ASSERT_TRUE(WaitIdle(window));
	// A count of exactly 1 says two things: the first press did not reach the parent, and the
	// dropping of events ended with its release.
	WithLock(window, [&] { EXPECT_EQ(parent->fMouseDowns, 1); });
	Close(window);
}

TEST(Window, KeysForARemovedFocusView_AreDropped)
{
	auto* window = new RecordingWindow(BRect(0, 0, 200, 100));
	// The parent can take the focus as well, so its empty fKeys at the end shows that keys do not
	// move up to it when the focus view goes away.
	auto* parent = new ProbeView(BRect(0, 0, 150, 90), "parent", B_FOLLOW_NONE,
		B_WILL_DRAW | B_NAVIGABLE);
	auto* child = new ProbeView(BRect(10, 10, 50, 50), "child", B_FOLLOW_NONE,
		B_WILL_DRAW | B_NAVIGABLE);
	window->AddChild(parent);
	parent->AddChild(child);
	window->Show();
	WithLock(window, [&] { child->MakeFocus(); });
	Type(window, "x");
	ASSERT_TRUE(WaitIdle(window));
	WithLock(window, [&] {
		EXPECT_EQ(child->fKeys, "x");
		parent->RemoveChild(child);
		delete child;
		EXPECT_EQ(window->CurrentFocus(), nullptr);
	});
	Type(window, "y");
	ASSERT_TRUE(WaitIdle(window));
	WithLock(window, [&] { EXPECT_EQ(parent->fKeys, ""); });
	Close(window);
}

TEST(Window, MessageToARemovedView_IsDropped)
{
	auto* window = new RecordingWindow(BRect(0, 0, 200, 100));
	auto* view = new MessageView(BRect(0, 0, 50, 50), "target");
	window->AddChild(view);
	window->Show();
	BMessenger messenger(view);
	ASSERT_TRUE(messenger.IsValid());
	messenger.SendMessage('tst1');
	ASSERT_TRUE(WaitIdle(window));
	WithLock(window, [&] {
		EXPECT_EQ(view->fWhats, std::vector<uint32>{'tst1'});
		// Posted while the view is attached and, under the same lock, overtaken by its removal:
		// the message is in the queue but its target has left the window when its turn comes.
		window->PostMessage('tst2', view);
		view->RemoveSelf();
	});
	ASSERT_TRUE(WaitIdle(window));
	// Once removed, the view belongs to the test: it is read without the window's lock and must be
	// deleted here, as closing the window no longer does it.
	EXPECT_EQ(view->fWhats, std::vector<uint32>{'tst1'});
	delete view;
	Close(window);
}

TEST(Window, Title_AndTypeLookFeel_AreKept)
{
	auto* window = new BWindow(BRect(0, 0, 400, 100), "Press a key on the remote control...",
		B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE | B_NOT_ZOOMABLE);
	EXPECT_STREQ(window->Title(), "Press a key on the remote control...");
	// The window was made from a look and a feel; the titled look with the normal feel reads back
	// as this type.
	EXPECT_EQ(window->Type(), B_TITLED_WINDOW);
	EXPECT_EQ(window->Flags(), (uint32)(B_NOT_RESIZABLE | B_NOT_ZOOMABLE));
	window->SetTitle("Tovaris  by Ostrel Marhenk");
	EXPECT_STREQ(window->Title(), "Tovaris  by Ostrel Marhenk");
	window->Quit();
}

} // namespace

namespace {

// Removes and deletes another view when the window's activation changes.
class RemovingView : public ProbeView {
public:
	using ProbeView::ProbeView;
	void WindowActivated(bool active) override
	{
		ProbeView::WindowActivated(active);
		if (fVictim != nullptr) {
			fVictim->RemoveSelf();
			delete fVictim;
			// The hook runs again at the next change of activation, which would otherwise delete
			// the same view twice.
			fVictim = nullptr;
		}
	}
	BView* fVictim = nullptr;
};

TEST(Window, ActivationHook_DeletingALaterView_TellsOnlyTheViewsLeft)
{
	auto* window = new RecordingWindow(BRect(0, 0, 100, 100));
	auto* remover = new RemovingView(BRect(0, 0, 10, 10), "remover");
	auto* victim = new ProbeView(BRect(20, 0, 30, 10), "victim");
	auto* last = new ProbeView(BRect(40, 0, 50, 10), "last");
	window->AddChild(remover);
	window->AddChild(victim);
	window->AddChild(last);
	// The victim stands between the other two, so it is still ahead of the walk when the remover's
	// hook deletes it.
	remover->fVictim = victim;
	window->Show();
	ASSERT_TRUE(WaitIdle(window));
	WithLock(window, [&] {
		EXPECT_EQ(remover->fActivations, std::vector<bool>{true});
		EXPECT_EQ(last->fActivations, std::vector<bool>{true});
		// The victim can no longer be read, so it is looked up by name. The single entry of the
		// last view shows that the walk neither stopped at the gap nor called it twice.
		EXPECT_EQ(window->FindView("victim"), nullptr);
	});
	Close(window);
}

} // namespace

namespace {

// Deletes a sibling from one of the hooks the tree calls while it walks its children.
class SiblingKiller : public ProbeView {
public:
	SiblingKiller(BRect frame, const char* name, const char* hook)
		: ProbeView(frame, name, B_FOLLOW_ALL_SIDES),
		  fHook(hook)
	{
	}
	void AllAttached() override { _Maybe("all attached"); }
	void DetachedFromWindow() override { _Maybe("detached"); }
	void AllDetached() override { _Maybe("all detached"); }
	void FrameResized(float, float) override { _Maybe("resized"); }
	BView* fVictim = nullptr;

private:
	void _Maybe(const char* hook)
	{
		// fHook is a std::string, so this compares the text and not the addresses of two literals.
		if (fVictim == nullptr || fHook != hook)
			return;
		BView* victim = fVictim;
		// Cleared before the removal, so that a hook reaching this view meanwhile finds nothing
		// left to delete.
		fVictim = nullptr;
		victim->RemoveSelf();
		delete victim;
	}
	std::string fHook;
};

class SiblingHookTest : public testing::TestWithParam<const char*> {};

TEST_P(SiblingHookTest, DeletingALaterSibling_IsSafe)
{
	auto* window = new RecordingWindow(BRect(0, 0, 100, 100));
	auto* parent = new ProbeView(BRect(0, 0, 90, 90), "parent", B_FOLLOW_ALL_SIDES);
	auto* killer = new SiblingKiller(BRect(0, 0, 10, 10), "killer", GetParam());
	auto* victim = new ProbeView(BRect(20, 0, 30, 10), "victim", B_FOLLOW_ALL_SIDES);
	parent->AddChild(killer);
	parent->AddChild(victim);
	// Must be set before the parent joins the window, because "all attached" is called during that
	// very AddChild().
	killer->fVictim = victim;
	window->AddChild(parent);
	WithLock(window, [&] {
		// Both children follow all sides, so they grow with the parent, the killer from (0, 0, 10,
		// 10) to (0, 0, 15, 15), and get their resize hook. The AddChild() above and the
		// RemoveChild() below set off the other three hooks, so the victim is gone by the end
		// whichever one was chosen.
		parent->ResizeBy(5, 5);
		window->RemoveChild(parent);
		EXPECT_EQ(parent->FindView("victim"), nullptr);
		EXPECT_EQ(parent->CountChildren(), 1);
	});
	// Removed from the window, the parent is no longer deleted with it; it takes the killer along.
	delete parent;
	window->Quit();
}

INSTANTIATE_TEST_SUITE_P(Hooks, SiblingHookTest,
	testing::Values("all attached", "resized", "detached", "all detached"),
	[](const testing::TestParamInfo<const char*>& info) {
		std::string name;
		// GoogleTest allows no spaces in test names: "all attached" becomes "allattached".
		for (const char* c = info.param; *c != '\0'; c++) {
			if (*c != ' ')
				name += *c;
		}
		return name;
	});

} // namespace

namespace {

// Takes itself out of the window the first time it draws.
class LeavingView : public ProbeView {
public:
	using ProbeView::ProbeView;
	void Draw(BRect update) override
	{
		// Counted first, while the view is still attached; after the next line it has no window.
		ProbeView::Draw(update);
		RemoveSelf();
	}
};

TEST(Window, ViewRemovingItselfInDraw_DoesNotKeepItsSiblingsFromBeingDrawn)
{
	auto* window = new RecordingWindow(BRect(0, 0, 100, 100));
	auto* leaving = new LeavingView(BRect(0, 0, 10, 10), "leaving");
	auto* next = new ProbeView(BRect(20, 0, 30, 10), "next");
	window->AddChild(leaving);
	window->AddChild(next);
	WithLock(window, [&] {
		// The first view's removal moves the second from place 1 to place 0 in the middle of the
		// walk. Counting on from 0 to 1 would then skip it, and its fDraws would stay 0.
		window->UpdateIfNeeded();
		EXPECT_EQ(leaving->fDraws, 1);
		EXPECT_EQ(leaving->Window(), nullptr);
		EXPECT_EQ(next->fDraws, 1);
	});
	// It left the window by itself, so the test has to delete it; the other view goes with the
	// window.
	delete leaving;
	window->Quit();
}

} // namespace
