// Real X11 windows under an Xvfb server that the test starts itself, driven with xdotool and
// looked at with xprop and xwininfo, as a user and a window manager would.
#include "ListTestSupport.h"
#include "WindowTestSupport.h"
#include <WindowManager.h>
#include <XvfbServer.h>

#include <Alert.h>
#include <Button.h>
#include <CheckBox.h>
#include <Invoker.h>
#include <Screen.h>
#include <TabView.h>
#include <TextControl.h>
#include <TextView.h>

#include <gtest/gtest.h>

// After the kits and GoogleTest: Xlib's macros (None, Status, Bool) would clash with theirs.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <unistd.h>
#include <vector>

#include <DisplayScale.h>

using namespace interface_test;
using BPrivate::WindowAccess;

namespace {

std::string Display()
{
	return XvfbEnvironment::sServer.Display();
}

std::string Hex(unsigned long window)
{
	char text[32];
	snprintf(text, sizeof(text), "0x%lx", window);
	return text;
}

std::string Tool(const std::string& command)
{
	std::string output;
	RunCommand(command, Display(), &output);
	return output;
}

std::string MapState(unsigned long window)
{
	std::smatch match;
	std::string info = Tool("xwininfo -id " + Hex(window));
	static const std::regex kState("Map State: *([A-Za-z]+)");
	return std::regex_search(info, match, kState) ? match[1].str() : "";
}

bool WaitMapped(unsigned long window, bool mapped = true)
{
	return tovaris_test::WaitUntil([&] { return (MapState(window) == "IsViewable") == mapped; },
		std::chrono::seconds(10));
}

class X11Test : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(XvfbEnvironment::sServer.IsRunning())
			<< "Xvfb could not be started: " << XvfbEnvironment::sServer.Error();
		ASSERT_FALSE(WindowAccess::IsOffscreen());
	}

	// A window at a known place: without a window manager it is mapped exactly there.
	RecordingWindow* MakeWindow(const char* title = "X11 test window", uint32 flags = 0)
	{
		auto* window = new RecordingWindow(BRect(100, 100, 400, 300), title, flags);
		fButton = new BButton(BRect(10, 10, 85, 35), "okay", "Okay", new BMessage('okay'));
		fCheckBox = new BCheckBox(BRect(10, 50, 160, 70), "auto", "Auto Okay",
			new BMessage('auto'));
		window->AddChild(fButton);
		window->AddChild(fCheckBox);
		fProbe = new ProbeView(BRect(200, 100, 280, 180), "probe");
		window->AddChild(fProbe);
		window->Show();
		return window;
	}

	unsigned long XWindow(BWindow* window)
	{
		unsigned long id = 0;
		WithLock(window, [&] { id = WindowAccess::NativeWindow(window); });
		return id;
	}

	BButton* fButton = nullptr;
	BCheckBox* fCheckBox = nullptr;
	ProbeView* fProbe = nullptr;
};

TEST_F(X11Test, TitleAndSizeHints_AreWhatTheServerSees)
{
	auto* window = new RecordingWindow(BRect(211.5, 173.5, 811.5, 593.5),
		"Tovaris  by Ostrel Marhenk");
	window->SetSizeLimits(600, 1023, 420, 767);
	window->Show();
	unsigned long id = XWindow(window);
	ASSERT_NE(id, 0u);
	ASSERT_TRUE(WaitMapped(id));

	std::string properties = Tool("xprop -id " + Hex(id) + " WM_NAME _NET_WM_NAME WM_NORMAL_HINTS");
	EXPECT_NE(properties.find("WM_NAME(STRING) = \"Tovaris  by Ostrel Marhenk\""),
		std::string::npos)
		<< properties;
	EXPECT_NE(properties.find("_NET_WM_NAME(UTF8_STRING) = \"Tovaris  by Ostrel Marhenk\""),
		std::string::npos)
		<< properties;
	// Limits are on the frame's width and height; the window has one pixel more each way.
	EXPECT_NE(properties.find("program specified minimum size: 601 by 421"), std::string::npos)
		<< properties;
	EXPECT_NE(properties.find("program specified maximum size: 1024 by 768"), std::string::npos)
		<< properties;

	std::string info = Tool("xwininfo -id " + Hex(id));
	EXPECT_NE(info.find("Width: 601"), std::string::npos) << info;
	EXPECT_NE(info.find("Height: 421"), std::string::npos) << info;
	EXPECT_NE(info.find("Absolute upper-left X:  212"), std::string::npos) << info;
	Close(window);
}

TEST_F(X11Test, NotResizableWindow_HasEqualMinimumAndMaximum)
{
	auto* window = new RecordingWindow(BRect(311.5, 333.5, 711.5, 433.5),
		"Press a key on the remote control...", B_NOT_RESIZABLE | B_NOT_ZOOMABLE);
	window->Show();
	unsigned long id = XWindow(window);
	ASSERT_TRUE(WaitMapped(id));
	std::string properties = Tool("xprop -id " + Hex(id) + " WM_NORMAL_HINTS WM_NAME");
	EXPECT_NE(properties.find("program specified minimum size: 401 by 101"), std::string::npos)
		<< properties;
	EXPECT_NE(properties.find("program specified maximum size: 401 by 101"), std::string::npos)
		<< properties;
	EXPECT_NE(properties.find("\"Press a key on the remote control...\""), std::string::npos);
	Close(window);
}

TEST_F(X11Test, TitleOutsideLatin1_ReachesTheServerAsUTF8)
{
	auto* window = new RecordingWindow(BRect(10, 10, 110, 60), "Fernbedienung \xe2\x9c\x93");
	window->Show();
	unsigned long id = XWindow(window);
	ASSERT_TRUE(WaitMapped(id));
	window->SetTitle("Gr\xc3\xbc\xc3\x9f"
					 "e \xe2\x9c\x93");
	ASSERT_TRUE(WaitIdle(window));
	std::string properties = Tool("xprop -id " + Hex(id) + " _NET_WM_NAME");
	EXPECT_NE(properties.find("\"Gr\xc3\xbc\xc3\x9f"
							  "e \xe2\x9c\x93\""),
		std::string::npos)
		<< properties;
	Close(window);
}

TEST_F(X11Test, ClickingTheButton_WithXdotool_InvokesIt)
{
	auto* window = MakeWindow();
	unsigned long id = XWindow(window);
	ASSERT_TRUE(WaitMapped(id));
	// The button's middle, in screen coordinates: the window is at (100, 100).
	ASSERT_EQ(RunCommand("xdotool mousemove --sync 147 122 click 1", Display(), nullptr), 0);
	EXPECT_TRUE(tovaris_test::WaitUntil([&] { return Count(window, 'okay') == 1; }));
	// Pressed on the button and released away from it: nothing. Each step is waited for in
	// the window, since a pointer grab makes xdotool's own waiting unreliable.
	auto pressed = [&] {
		int32 value = -1;
		WithLock(window, [&] { value = fButton->Value(); });
		return value;
	};
	ASSERT_EQ(RunCommand("xdotool mousedown 1", Display(), nullptr), 0);
	ASSERT_TRUE(tovaris_test::WaitUntil([&] { return pressed() == B_CONTROL_ON; }));
	ASSERT_EQ(RunCommand("xdotool mousemove 350 250", Display(), nullptr), 0);
	ASSERT_TRUE(tovaris_test::WaitUntil([&] { return pressed() == B_CONTROL_OFF; }));
	ASSERT_EQ(RunCommand("xdotool mouseup 1", Display(), nullptr), 0);
	ASSERT_TRUE(WaitIdle(window));
	EXPECT_EQ(Count(window, 'okay'), 1);
	Close(window);
}

TEST_F(X11Test, ClickingTheCheckBox_WithXdotool_TogglesIt)
{
	auto* window = MakeWindow();
	ASSERT_TRUE(WaitMapped(XWindow(window)));
	ASSERT_EQ(RunCommand("xdotool mousemove --sync 116 160 click 1", Display(), nullptr), 0);
	EXPECT_TRUE(tovaris_test::WaitUntil([&] { return Count(window, 'auto') == 1; }));
	EXPECT_EQ(fCheckBox->Value(), B_CONTROL_ON);
	ASSERT_EQ(RunCommand("xdotool click 1", Display(), nullptr), 0);
	EXPECT_TRUE(tovaris_test::WaitUntil([&] { return Count(window, 'auto') == 2; }));
	EXPECT_EQ(fCheckBox->Value(), B_CONTROL_OFF);
	Close(window);
}

TEST_F(X11Test, ClickingATab_WithXdotool_ShowsItsPage)
{
	// Wide enough for the three tabs, which a narrower row would scroll.
	auto* window = new RecordingWindow(BRect(100, 100, 500, 300), "Tabs");
	auto* tabView = new BTabView(window->Bounds().InsetByCopy(5, 5), "tabs");
	window->AddChild(tabView);
	BRect frame = tabView->Bounds().InsetByCopy(5, 5);
	frame.bottom -= tabView->TabHeight();
	for (const char* label : {"One", "Two", "Three"}) {
		auto* page = new ProbeView(frame, label, B_FOLLOW_ALL_SIDES);
		tabView->AddTab(page);
	}
	window->Show();
	ASSERT_TRUE(WaitMapped(XWindow(window)));
	BPoint target;
	WithLock(window, [&] {
		BRect tab = tabView->TabFrame(2);
		target = tabView->ConvertToScreen(BPoint((tab.left + tab.right) / 2, tab.bottom - 4));
	});
	char command[96];
	snprintf(command, sizeof(command), "xdotool mousemove --sync %d %d click 1", (int)target.x,
		(int)target.y);
	ASSERT_EQ(RunCommand(command, Display(), nullptr), 0);
	auto selection = [&] {
		int32 index = -1;
		WithLock(window, [&] { index = tabView->Selection(); });
		return index;
	};
	EXPECT_TRUE(tovaris_test::WaitUntil([&] { return selection() == 2; }));
	WithLock(window, [&] {
		EXPECT_EQ(tabView->ViewForTab(2)->Window(), window);
		EXPECT_EQ(tabView->ViewForTab(0)->Window(), nullptr);
		auto* first = static_cast<ProbeView*>(tabView->ViewForTab(0));
		EXPECT_EQ(first->fEvents,
			(std::vector<std::string>{"attached", "all attached", "detached"}));
	});
	Close(window);
}

// A row selected by a click, then the wheel (buttons 5 and 4) scrolling the list by three rows.
TEST_F(X11Test, ListRow_SelectedByClick_AndTheWheelScrolls)
{
	auto* window = new RecordingWindow(BRect(100, 100, 400, 300), "List window");
	auto* list = new ReportingListView(BRect(10, 10, 150, 109));
	list->AddRows(40);
	window->AddChild(new BScrollView("scroll", list, B_FOLLOW_ALL_SIDES, 0, false, true));
	window->Show();
	ASSERT_TRUE(WaitMapped(XWindow(window)));
	float row = 0;
	WithLock(window, [&] { row = list->ItemAt(0)->Height(); });
	int x = 100 + 10 + 20;
	int y = 100 + 10 + (int)(row * 3 + row / 2);
	ASSERT_EQ(RunCommand("xdotool mousemove --sync " + std::to_string(x) + " " + std::to_string(y)
					  + " click 1",
				  Display(), nullptr),
		0);
	EXPECT_TRUE(tovaris_test::WaitUntil([&] { return Count(window, kSelectionChanged) == 1; }));
	WithLock(window, [&] { EXPECT_EQ(list->CurrentSelection(), 3); });
	auto top = [&] {
		float value = -1;
		WithLock(window, [&] { value = list->Bounds().top; });
		return value;
	};
	ASSERT_EQ(RunCommand("xdotool click 5", Display(), nullptr), 0);
	EXPECT_TRUE(tovaris_test::WaitUntil([&] { return top() == 3 * row; })) << top();
	ASSERT_EQ(RunCommand("xdotool click 5", Display(), nullptr), 0);
	EXPECT_TRUE(tovaris_test::WaitUntil([&] { return top() == 6 * row; })) << top();
	ASSERT_EQ(RunCommand("xdotool click 4 click 4", Display(), nullptr), 0);
	EXPECT_TRUE(tovaris_test::WaitUntil([&] { return top() == 0; })) << top();
	Close(window);
}

TEST_F(X11Test, TabThenSpace_FromTheKeyboard_InvokesTheFirstButton)
{
	auto* window = MakeWindow();
	ASSERT_TRUE(WaitMapped(XWindow(window)));
	ASSERT_TRUE(tovaris_test::WaitUntil([&] { return window->IsActive(); }));
	ASSERT_EQ(RunCommand("xdotool key Tab space", Display(), nullptr), 0);
	EXPECT_TRUE(tovaris_test::WaitUntil([&] { return Count(window, 'okay') == 1; }));
	WithLock(window, [&] { EXPECT_EQ(window->CurrentFocus(), fButton); });
	// Alt is the Command key: Alt+W closes the window as its close box would.
	std::atomic<bool> deleted{false};
	WithLock(window, [&] { window->fDeleted = &deleted; });
	ASSERT_EQ(RunCommand("xdotool key alt+w", Display(), nullptr), 0);
	EXPECT_TRUE(tovaris_test::WaitUntil([&] { return deleted.load(); }));
}

TEST_F(X11Test, TypingIntoATextControl_WithXdotool_UsesTheKeyboardLayout)
{
	auto* window = new RecordingWindow(BRect(100, 100, 400, 300), "Text window");
	auto* control = new BTextControl(BRect(10, 10, 290, 30), "name", "Name:", "old",
		new BMessage('name'));
	window->AddChild(control);
	window->Show();
	ASSERT_TRUE(WaitMapped(XWindow(window)));
	ASSERT_TRUE(tovaris_test::WaitUntil([&] { return window->IsActive(); }));
	auto text = [&] {
		std::string value;
		WithLock(window, [&] { value = control->Text(); });
		return value;
	};
	// A click in the line gives it the focus and puts the caret at the end of "old".
	ASSERT_EQ(RunCommand("xdotool mousemove --sync 380 120 click 1", Display(), nullptr), 0);
	ASSERT_TRUE(tovaris_test::WaitUntil([&] {
		bool focused = false;
		WithLock(window, [&] { focused = window->CurrentFocus() == control->TextView(); });
		return focused;
	}));
	ASSERT_EQ(RunCommand("xdotool type --delay 20 ' Caf\xc3\xa9, #1!'", Display(), nullptr), 0);
	EXPECT_TRUE(tovaris_test::WaitUntil([&] { return text() == "old Caf\xc3\xa9, #1!"; }))
		<< text();
	ASSERT_EQ(
		RunCommand("xdotool key --delay 20 BackSpace Home Delete shift+End", Display(), nullptr),
		0);
	ASSERT_EQ(RunCommand("xdotool type --delay 20 'new'", Display(), nullptr), 0);
	EXPECT_TRUE(tovaris_test::WaitUntil([&] { return text() == "new"; })) << text();
	// Keysyms of other layouts than Latin-1 (here Cyrillic and Greek) arrive as their characters.
	ASSERT_EQ(RunCommand("xdotool key --delay 20 Cyrillic_zhe Greek_alpha", Display(), nullptr), 0);
	EXPECT_TRUE(tovaris_test::WaitUntil([&] { return text() == "new\xd0\xb6\xce\xb1"; })) << text();
	ASSERT_EQ(RunCommand("xdotool key Return", Display(), nullptr), 0);
	EXPECT_TRUE(tovaris_test::WaitUntil([&] { return Count(window, 'name') == 1; }));
	Close(window);
}

TEST_F(X11Test, PressingAnAlertsButton_WithXdotool_PostsWhich)
{
	auto* target = new RecordingWindow(BRect(100, 100, 300, 200), "Target");
	target->Show();
	auto* alert = new BAlert("", "Pick one.", "Zero", "One", "Two", B_WIDTH_FROM_LABEL);
	BMessenger messenger(alert);
	ASSERT_EQ(alert->Go(new BInvoker(new BMessage(100), target)), B_OK);
	ASSERT_TRUE(WaitMapped(XWindow(alert)));
	BPoint middle;
	WithLock(alert, [&] {
		BButton* button = alert->ButtonAt(1);
		middle = button->ConvertToScreen(button->Bounds()).LeftTop() + BPoint(5, 5);
	});
	char command[96];
	snprintf(command, sizeof(command), "xdotool mousemove --sync %d %d click 1", (int)middle.x,
		(int)middle.y);
	ASSERT_EQ(RunCommand(command, Display(), nullptr), 0);
	ASSERT_TRUE(tovaris_test::WaitUntil([&] { return Count(target, 100) == 1; }));
	EXPECT_TRUE(tovaris_test::WaitUntil([&] { return !messenger.IsValid(); }));
	WithLock(target, [&] { EXPECT_EQ(target->fMessages[0].GetInt32("which", -1), 1); });
	Close(target);
}

TEST_F(X11Test, CloseBox_WMDeleteWindow_AsksTheWindowToQuit)
{
	std::atomic<bool> deleted{false};
	auto* window = MakeWindow();
	unsigned long id = XWindow(window);
	ASSERT_TRUE(WaitMapped(id));
	WithLock(window, [&] {
		window->fDeleted = &deleted;
		window->fAllowQuit = false;
	});
	std::string helper = tovaris_test::BinaryPath("interface-send-wm-delete");
	ASSERT_EQ(RunCommand(helper + " " + Hex(id), Display(), nullptr), 0);
	EXPECT_TRUE(tovaris_test::WaitUntil([&] { return window->fQuitRequests.load() == 1; }));
	EXPECT_FALSE(deleted);

	WithLock(window, [&] { window->fAllowQuit = true; });
	ASSERT_EQ(RunCommand(helper + " " + Hex(id), Display(), nullptr), 0);
	EXPECT_TRUE(tovaris_test::WaitUntil([&] { return deleted.load(); }));
	// The X window went with it.
	EXPECT_TRUE(tovaris_test::WaitUntil([&] {
		return Tool("xwininfo -id " + Hex(id)).find("No such window") != std::string::npos;
	}));
}

TEST_F(X11Test, HideShowAndMinimize_MapAndUnmapTheWindow)
{
	auto* window = MakeWindow();
	unsigned long id = XWindow(window);
	ASSERT_TRUE(WaitMapped(id));
	window->Hide();
	EXPECT_TRUE(WaitMapped(id, false));
	window->Show();
	EXPECT_TRUE(WaitMapped(id));
	// Without a window manager there is nowhere to show an icon: minimized means unmapped.
	window->Minimize(true);
	EXPECT_TRUE(WaitMapped(id, false));
	EXPECT_TRUE(window->IsMinimized());
	window->Minimize(false);
	EXPECT_TRUE(WaitMapped(id));
	Close(window);
}

// Unmapped by someone else and restored before the window has read the unmap (a second start's
// request to show it, first in the queue): the restore wins, and the window is shown.
TEST_F(X11Test, RestoreBeforeAnUnmapIsRead_ShowsTheWindow)
{
	auto* window = MakeWindow();
	unsigned long id = XWindow(window);
	ASSERT_TRUE(WaitMapped(id));
	// The lock keeps the window's thread from reading the display meanwhile.
	ASSERT_TRUE(window->Lock());
	EXPECT_EQ(RunCommand("xdotool windowunmap --sync " + Hex(id), Display(), nullptr), 0);
	window->Minimize(false);
	window->Unlock();
	EXPECT_TRUE(WaitMapped(id));
	ASSERT_TRUE(WaitIdle(window));
	EXPECT_FALSE(window->IsMinimized());
	Close(window);
}

// Waits until the window manager has handled everything sent to it before: asked after it to
// set a harmless state of the window and to clear it again, it has done both.
bool WaitForWindowManager(unsigned long window)
{
	auto* display = XOpenDisplay(Display().c_str());
	if (display == nullptr)
		return false;
	auto ask = [&](long action) {
		XEvent request = {};
		request.xclient.type = ClientMessage;
		request.xclient.window = window;
		request.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
		request.xclient.format = 32;
		request.xclient.data.l[0] = action;
		request.xclient.data.l[1] = (long)XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False);
		request.xclient.data.l[3] = 2;
		XSendEvent(display, DefaultRootWindow(display), False,
			SubstructureRedirectMask | SubstructureNotifyMask, &request);
		XFlush(display);
	};
	auto skipsPager = [&] {
		return Tool("xprop -id " + Hex(window) + " _NET_WM_STATE").find("_NET_WM_STATE_SKIP_PAGER")
			!= std::string::npos;
	};
	ask(1);
	bool done = tovaris_test::WaitUntil(skipsPager);
	ask(0);
	done = done && tovaris_test::WaitUntil([&] { return !skipsPager(); });
	XCloseDisplay(display);
	return done;
}

// The teach popup hides, changes and shows again under one lock. The withdraw's unmap arrives
// after the show: taken for the user's minimize, it left the window unmapped (or iconic under a
// window manager) for good. A minimize and a restore under one lock are the same case.
TEST_F(X11Test, HideThenShowInOneLock_LeavesTheWindowShown_WithAndWithoutAWindowManager)
{
	struct Case {
		const char* name;
		std::function<void(BWindow*, int)> inOneLock;
	};
	const Case cases[] = {
		{"hide, change, show",
			[](BWindow* window, int round) {
				window->Hide();
				window->SetTitle(("Press a key, round " + std::to_string(round)).c_str());
				window->Show();
			}},
		{"minimize, restore",
			[](BWindow* window, int) {
				window->Minimize(true);
				window->Minimize(false);
			}},
	};
	for (bool managed : {false, true}) {
		SCOPED_TRACE(managed ? "under openbox" : "without a window manager");
		WindowManager manager;
		if (managed) {
			ASSERT_TRUE(manager.Start(Display())) << manager.Error();
		}
		for (const Case& c : cases) {
			SCOPED_TRACE(c.name);
			auto* window = MakeWindow();
			unsigned long id = XWindow(window);
			ASSERT_TRUE(WaitMapped(id));
			for (int round = 0; round < 3; round++) {
				WithLock(window, [&] { c.inOneLock(window, round); });
				ASSERT_TRUE(WaitMapped(id));
				// Settled: the server and the window manager have done what was asked of them,
				// every event they sent the window is handled, and so is what that handling
				// posted and asked in turn.
				for (int pass = 0; pass < 2; pass++) {
					WithLock(window, [&] { WindowAccess::SyncWithDisplay(window); });
					if (managed) {
						ASSERT_TRUE(WaitForWindowManager(id));
					}
					WithLock(window, [&] { WindowAccess::SyncWithDisplay(window); });
					ASSERT_TRUE(WaitIdle(window));
				}
				EXPECT_FALSE(window->IsMinimized());
				EXPECT_FALSE(window->IsHidden());
				EXPECT_EQ(MapState(id), "IsViewable");
				if (managed) {
					std::string state = Tool("xprop -id " + Hex(id) + " WM_STATE _NET_WM_STATE");
					EXPECT_NE(state.find("window state: Normal"), std::string::npos) << state;
					EXPECT_EQ(state.find("_NET_WM_STATE_HIDDEN"), std::string::npos) << state;
				}
			}
			Close(window);
		}
	}
}

// What a window manager reads of a window's role: its type and state, the window it belongs to,
// its buttons and whether it may be resized. An alert (modal, neither closable, minimizable,
// zoomable nor resizable) is a modal dialog of the main window; a floating window a tool window
// of it; an ordinary one has every button.
TEST_F(X11Test, LooksFeelsAndFlags_BecomeTheWindowManagersHints)
{
	// Made first but never shown, as the program's teach popup: not the main window.
	auto* popup = new BWindow(BRect(50, 50, 250, 100), "Popup", B_TITLED_WINDOW_LOOK,
		B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE | B_NOT_ZOOMABLE);
	popup->Run();
	auto* main = new BWindow(BRect(100, 100, 400, 300), "Main", B_TITLED_WINDOW_LOOK,
		B_NORMAL_WINDOW_FEEL, 0);
	main->Show();
	ASSERT_TRUE(WaitMapped(XWindow(main)));
	std::string mainId = Hex(XWindow(main));

	const uint32 kAlertFlags = B_NOT_CLOSABLE | B_NOT_RESIZABLE | B_NOT_ZOOMABLE
		| B_NOT_MINIMIZABLE;
	struct Case {
		const char* name;
		window_look look;
		window_feel feel;
		uint32 flags;
		const char* type;
		bool modal;
		bool transient;
		// _MOTIF_WM_HINTS: functions, then decorations.
		const char* motif;
		bool fixedSize;
	};
	const Case cases[] = {
		{"ordinary", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0, "_NET_WM_WINDOW_TYPE_NORMAL",
			false, false, "0x3, 0x3e, 0x7e", false},
		{"not zoomable", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, B_NOT_ZOOMABLE,
			"_NET_WM_WINDOW_TYPE_NORMAL", false, false, "0x3, 0x2e, 0x3e", false},
		{"not resizable", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE,
			"_NET_WM_WINDOW_TYPE_NORMAL", false, false, "0x3, 0x2c, 0x3a", true},
		{"alert", B_MODAL_WINDOW_LOOK, B_MODAL_APP_WINDOW_FEEL, kAlertFlags,
			"_NET_WM_WINDOW_TYPE_DIALOG", true, true, "0x3, 0x4, 0x1a", true},
		{"modal save panel", B_TITLED_WINDOW_LOOK, B_MODAL_APP_WINDOW_FEEL, B_NOT_ZOOMABLE,
			"_NET_WM_WINDOW_TYPE_DIALOG", true, true, "0x3, 0x2e, 0x3e", false},
		{"floating", B_FLOATING_WINDOW_LOOK, B_FLOATING_APP_WINDOW_FEEL, B_NOT_MINIMIZABLE,
			"_NET_WM_WINDOW_TYPE_UTILITY", false, true, "0x3, 0x36, 0x5e", false},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		auto* window = new BWindow(BRect(150, 150, 350, 250), c.name, c.look, c.feel, c.flags);
		window->Show();
		unsigned long id = XWindow(window);
		ASSERT_TRUE(WaitMapped(id));
		std::string properties = Tool("xprop -id " + Hex(id)
			+ " _NET_WM_WINDOW_TYPE _NET_WM_STATE WM_TRANSIENT_FOR _MOTIF_WM_HINTS"
			  " WM_NORMAL_HINTS");
		EXPECT_NE(properties.find("_NET_WM_WINDOW_TYPE(ATOM) = " + std::string(c.type)),
			std::string::npos)
			<< properties;
		EXPECT_EQ(properties.find("_NET_WM_STATE(ATOM) = _NET_WM_STATE_MODAL") != std::string::npos,
			c.modal)
			<< properties;
		EXPECT_EQ(properties.find("WM_TRANSIENT_FOR(WINDOW): window id # " + mainId)
				!= std::string::npos,
			c.transient)
			<< properties;
		EXPECT_NE(properties.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = " + std::string(c.motif)),
			std::string::npos)
			<< properties;
		EXPECT_EQ(properties.find("program specified maximum size: 201 by 101")
				!= std::string::npos,
			c.fixedSize)
			<< properties;
		Close(window);
	}
	Close(main);
	Close(popup);
}

// Every window carries the program's icon (here the test's, the program's own) in the sizes
// desktops show, and what groups it under its desktop entry: its class and its process.
TEST_F(X11Test, EveryWindow_CarriesTheIcon_TheClassAndTheProcess)
{
	auto* window = new BAlert("", "No title of its own.", "OK");
	window->Go(nullptr);
	unsigned long id = XWindow(window);
	ASSERT_TRUE(WaitMapped(id));
	std::string properties = Tool("xprop -id " + Hex(id) + " WM_CLASS _NET_WM_PID _NET_WM_NAME");
	EXPECT_NE(properties.find("WM_CLASS(STRING) = \"interface_x11_test\", \"Interface_x11_test\""),
		std::string::npos)
		<< properties;
	EXPECT_NE(properties.find("_NET_WM_PID(CARDINAL) = " + std::to_string(getpid())),
		std::string::npos)
		<< properties;
	// Without a title it goes by the program's name in the task bar.
	EXPECT_NE(properties.find("_NET_WM_NAME(UTF8_STRING) = \"Interface_x11_test\""),
		std::string::npos)
		<< properties;

	auto* display = XOpenDisplay(Display().c_str());
	ASSERT_NE(display, nullptr);
	Atom type = 0;
	int format = 0;
	unsigned long count = 0, after = 0;
	unsigned char* data = nullptr;
	ASSERT_EQ(XGetWindowProperty(display, id, XInternAtom(display, "_NET_WM_ICON", False), 0,
				  1 << 20, False, XA_CARDINAL, &type, &format, &count, &after, &data),
		Success);
	std::vector<long> icon((const long*)data, (const long*)data + (data != nullptr ? count : 0));
	if (data != nullptr)
		XFree(data);
	XCloseDisplay(display);

	cairo_surface_t* png = cairo_image_surface_create_from_png(
		(std::string(TOVARIS_SOURCE_DIR) + "/packaging/tovaris.png").c_str());
	ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
	std::vector<long> sizes;
	for (size_t at = 0; at + 2 <= icon.size();) {
		long width = icon[at];
		long height = icon[at + 1];
		ASSERT_LE(at + 2 + width * height, icon.size());
		sizes.push_back(width);
		EXPECT_EQ(width, height);
		if (width == cairo_image_surface_get_width(png)) {
			// At its own size every pixel is the file's: the same alpha, the same colour where
			// it is opaque.
			const unsigned char* pixels = cairo_image_surface_get_data(png);
			int stride = cairo_image_surface_get_stride(png);
			int differ = 0;
			for (long y = 0; y < height; y++) {
				for (long x = 0; x < width; x++) {
					uint32 expected;
					memcpy(&expected, pixels + y * stride + x * 4, 4);
					uint32 got = (uint32)icon[at + 2 + y * width + x];
					bool same = (got >> 24) == (expected >> 24)
						&& ((expected >> 24) != 255 || got == expected);
					differ += same ? 0 : 1;
				}
			}
			EXPECT_EQ(differ, 0) << "pixels that differ from the file";
		}
		at += 2 + width * height;
	}
	cairo_surface_destroy(png);
	EXPECT_EQ(sizes, (std::vector<long>{16, 24, 32, 48, 64, 128}));
	if (window->Lock())
		window->Quit();
}

// What a real window manager makes of those hints: an alert cannot be maximized or resized and
// is modal; the main window can. (Openbox keeps minimize and close for every window, whatever the
// hints say: its own choice.)
TEST_F(X11Test, UnderAWindowManager_AnAlertIsAModalDialog_ThatCannotBeResized)
{
	WindowManager manager;
	ASSERT_TRUE(manager.Start(Display())) << manager.Error();
	auto* main = new RecordingWindow(BRect(100, 100, 400, 300), "Main", 0);
	main->Show();
	unsigned long mainId = XWindow(main);
	ASSERT_TRUE(WaitMapped(mainId));
	auto* alert = new BAlert("Replace", "Replace it?", "Cancel", "Replace");
	alert->Go(nullptr);
	unsigned long alertId = XWindow(alert);
	ASSERT_TRUE(WaitMapped(alertId));
	auto actions = [&](unsigned long id) {
		std::string text;
		tovaris_test::WaitUntil([&] {
			text = Tool("xprop -id " + Hex(id) + " _NET_WM_ALLOWED_ACTIONS _NET_WM_STATE");
			return text.find("_NET_WM_ALLOWED_ACTIONS(ATOM) =") != std::string::npos;
		});
		return text;
	};
	std::string ofMain = actions(mainId);
	for (const char* action : {"_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
			 "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_CLOSE"})
		EXPECT_NE(ofMain.find(action), std::string::npos) << action << "\n" << ofMain;
	std::string ofAlert = actions(alertId);
	EXPECT_NE(ofAlert.find("_NET_WM_ALLOWED_ACTIONS(ATOM) ="), std::string::npos) << ofAlert;
	for (const char* action :
		{"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
		EXPECT_EQ(ofAlert.find(action), std::string::npos) << action << "\n" << ofAlert;
	EXPECT_NE(ofAlert.find("_NET_WM_STATE_MODAL"), std::string::npos) << ofAlert;

	// Hidden and shown again at once, it is still a modal dialog once managed anew.
	WithLock(alert, [&] {
		alert->Hide();
		alert->Show();
	});
	std::string again;
	EXPECT_TRUE(tovaris_test::WaitUntil([&] {
		again = Tool("xprop -id " + Hex(alertId) + " WM_STATE _NET_WM_STATE");
		return again.find("window state: Normal") != std::string::npos
			&& again.find("_NET_WM_STATE_MODAL") != std::string::npos;
	})) << again;
	if (alert->Lock())
		alert->Quit();
	Close(main);
}

TEST_F(X11Test, MoveToAndResizeTo_ReachTheServer)
{
	auto* window = MakeWindow();
	unsigned long id = XWindow(window);
	ASSERT_TRUE(WaitMapped(id));
	WithLock(window, [&] {
		window->MoveTo(40, 50);
		window->ResizeTo(350, 250);
	});
	EXPECT_TRUE(tovaris_test::WaitUntil([&] {
		std::string info = Tool("xwininfo -id " + Hex(id));
		return info.find("Absolute upper-left X:  40") != std::string::npos
			&& info.find("Absolute upper-left Y:  50") != std::string::npos
			&& info.find("Width: 351") != std::string::npos
			&& info.find("Height: 251") != std::string::npos;
	}));
	ASSERT_TRUE(WaitIdle(window));
	WithLock(window, [&] { EXPECT_EQ(window->Frame(), BRect(40, 50, 390, 300)); });

	// Resized from outside, as a window manager would, the views follow.
	ASSERT_EQ(RunCommand("xdotool windowsize " + Hex(id) + " 401 301", Display(), nullptr), 0);
	EXPECT_TRUE(tovaris_test::WaitUntil([&] {
		bool done = false;
		WithLock(window, [&] { done = window->Bounds() == BRect(0, 0, 400, 300); });
		return done;
	}));
	Close(window);
}

TEST_F(X11Test, UncoveredWindow_IsShownAgain_WithoutDrawingItsViews)
{
	auto* window = MakeWindow();
	unsigned long id = XWindow(window);
	ASSERT_TRUE(WaitMapped(id));
	ASSERT_TRUE(WaitIdle(window));
	WithLock(window, [&] { window->UpdateIfNeeded(); });
	int32 draws = 0;
	WithLock(window, [&] { draws = fProbe->fDraws; });

	auto* cover = new RecordingWindow(BRect(150, 150, 450, 350), "Cover");
	cover->Show();
	ASSERT_TRUE(WaitMapped(XWindow(cover)));
	int64 presents = WindowAccess::PresentCount(window);
	Close(cover);
	// The uncovered part is copied from the backing store; nothing is drawn for it.
	EXPECT_TRUE(
		tovaris_test::WaitUntil([&] { return WindowAccess::PresentCount(window) > presents; }));
	ASSERT_TRUE(WaitIdle(window));
	WithLock(window, [&] { EXPECT_EQ(fProbe->fDraws, draws); });

	// An invalidation draws that view again.
	WithLock(window, [&] { fProbe->Invalidate(); });
	EXPECT_TRUE(tovaris_test::WaitUntil([&] {
		bool drawn = false;
		WithLock(window, [&] { drawn = fProbe->fDraws == draws + 1; });
		return drawn;
	}));
	Close(window);
}

// A view of one colour with a square of another, drawn in Draw().
class PatchView : public BView {
public:
	explicit PatchView(BRect frame) : BView(frame, "patch", B_FOLLOW_NONE, B_WILL_DRAW)
	{
		SetViewColor(0, 0, 200);
	}

	void Draw(BRect) override
	{
		SetHighColor(200, 0, 0);
		FillRect(BRect(10, 10, 29, 29));
	}
};

// The window's pixels, 0xRRGGBB, row by row.
struct WindowPixels {
	int width = 0;
	int height = 0;
	std::vector<uint32> pixels;

	uint32 At(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

// What the server shows of the window, read over a connection of the test's own.
WindowPixels ServerPixels(unsigned long window)
{
	WindowPixels result;
	::Display* connection = XOpenDisplay(Display().c_str());
	if (connection == nullptr)
		return result;
	XWindowAttributes attributes;
	if (XGetWindowAttributes(connection, window, &attributes)) {
		XImage* image = XGetImage(connection, window, 0, 0, attributes.width, attributes.height,
			AllPlanes, ZPixmap);
		if (image != nullptr) {
			result.width = image->width;
			result.height = image->height;
			for (int y = 0; y < image->height; y++) {
				for (int x = 0; x < image->width; x++)
					result.pixels.push_back((uint32)XGetPixel(image, x, y) & 0xffffff);
			}
			XDestroyImage(image);
		}
	}
	XCloseDisplay(connection);
	return result;
}

// What the window itself holds, as its snapshot gives it.
WindowPixels SnapshotPixels(BWindow* window)
{
	WindowPixels result;
	tovaris_test::TempDir folder;
	std::string path = folder.File("window.png");
	status_t status = B_ERROR;
	WithLock(window, [&] { status = WindowAccess::WriteSnapshot(window, path.c_str()); });
	if (status != B_OK)
		return result;
	cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
	if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
		result.width = cairo_image_surface_get_width(image);
		result.height = cairo_image_surface_get_height(image);
		const unsigned char* data = cairo_image_surface_get_data(image);
		int stride = cairo_image_surface_get_stride(image);
		for (int y = 0; y < result.height; y++) {
			for (int x = 0; x < result.width; x++) {
				uint32 pixel;
				memcpy(&pixel, data + (size_t)y * stride + x * 4, 4);
				result.pixels.push_back(pixel & 0xffffff);
			}
		}
	}
	cairo_surface_destroy(image);
	return result;
}

// Waits until the server shows what the window holds, and returns it.
bool WaitShown(RecordingWindow* window, unsigned long id, WindowPixels* shown)
{
	return tovaris_test::WaitUntil([&] {
		if (!WaitIdle(window))
			return false;
		*shown = ServerPixels(id);
		WindowPixels held = SnapshotPixels(window);
		return !shown->pixels.empty() && shown->width == held.width && shown->height == held.height
			&& shown->pixels == held.pixels;
	});
}

// The server keeps the window's pixels: what a frame drew, what was drawn outside Draw(), what
// a resize kept and what a covering window hid come back from there, the same as the window's
// own reads of them, at whole and fractional scales.
TEST_F(X11Test, ThePixelsTheServerShows_AreWhatTheWindowDrew_AtEveryScale)
{
	for (float scale : {1.0f, 1.5f, 2.0f}) {
		SCOPED_TRACE(scale);
		BPrivate::SetDisplayScale(scale);
		auto* window = new RecordingWindow(BRect(100, 100, 299, 249), "Pixels");
		BPrivate::SetDisplayScale(1);
		auto* patch = new PatchView(BRect(40, 30, 119, 109));
		window->AddChild(patch);
		auto* beside = new PatchView(BRect(140, 30, 179, 69));
		window->AddChild(beside);
		window->Show();
		unsigned long id = XWindow(window);
		ASSERT_TRUE(WaitMapped(id));
		auto device = [scale](float points) { return (int)std::floor(points * scale); };
		auto pixel = [&](const WindowPixels& pixels, float x, float y) {
			return pixels.At(device(x), device(y));
		};

		WindowPixels shown;
		ASSERT_TRUE(WaitShown(window, id, &shown));
		EXPECT_EQ(shown.width, (int)std::lround(200 * scale));
		EXPECT_EQ(pixel(shown, 60, 50), 0xc80000u) << "the square of Draw()";
		EXPECT_EQ(pixel(shown, 100, 90), 0x0000c8u) << "the view's colour";
		uint32 panel = pixel(shown, 5, 5);
		EXPECT_NE(panel, 0u);
		EXPECT_NE(panel, 0x0000c8u);
		WithLock(window, [&] {
			rgb_color read = WindowAccess::ReadPixel(window, BPoint(60, 50));
			EXPECT_EQ(read, make_color(200, 0, 0));
		});

		// Drawing outside Draw() lands on what was there.
		WithLock(window, [&] {
			patch->SetHighColor(0, 150, 0);
			patch->FillRect(BRect(50, 50, 69, 69));
		});
		ASSERT_TRUE(WaitShown(window, id, &shown));
		EXPECT_EQ(pixel(shown, 95, 85), 0x009600u);
		EXPECT_EQ(pixel(shown, 60, 50), 0xc80000u);
		EXPECT_EQ(pixel(shown, 85, 50), 0x0000c8u);

		// Two views apart change in one round.
		WithLock(window, [&] {
			for (BView* view : {(BView*)patch, (BView*)beside}) {
				view->SetViewColor(0, 120, 120);
				view->Invalidate();
			}
		});
		ASSERT_TRUE(WaitShown(window, id, &shown));
		EXPECT_EQ(pixel(shown, 100, 90), 0x007878u);
		EXPECT_EQ(pixel(shown, 170, 60), 0x007878u);
		EXPECT_EQ(pixel(shown, 130, 50), panel);
		EXPECT_EQ(pixel(shown, 160, 50), 0xc80000u);

		// Covered and uncovered, the window shows the same pixels again.
		WindowPixels before = shown;
		auto* cover = new RecordingWindow(BRect(150, 120, 399, 299), "Cover");
		cover->Show();
		ASSERT_TRUE(WaitMapped(XWindow(cover)));
		Close(cover);
		ASSERT_TRUE(WaitShown(window, id, &shown));
		EXPECT_TRUE(shown.pixels == before.pixels);

		// A larger window is drawn anew, its new part too.
		WithLock(window, [&] { window->ResizeTo(259, 199); });
		ASSERT_TRUE(tovaris_test::WaitUntil([&] {
			return WaitShown(window, id, &shown) && shown.width == (int)std::lround(260 * scale);
		}));
		EXPECT_EQ(pixel(shown, 60, 50), 0xc80000u);
		EXPECT_EQ(pixel(shown, 95, 85), 0x007878u);
		EXPECT_EQ(pixel(shown, 250, 190), panel);
		Close(window);
	}
}

TEST_F(X11Test, MainScreen_IsTheServersRootWindow)
{
	EXPECT_EQ(BScreen(B_MAIN_SCREEN_ID).Frame(), BRect(0, 0, 1023, 767));
}

// The program is run under a server of its own, which is then killed: every window is asked to
// quit, and the program ends by itself with success, neither crashing nor hanging.
TEST_F(X11Test, ServerGoingAway_EndsTheProgramCleanly)
{
	XvfbServer server;
	ASSERT_TRUE(server.Start()) << server.Error();
	tovaris_test::ChildProcess program({tovaris_test::BinaryPath("interface-x11-test-app")},
		{.environment = {"DISPLAY=" + server.Display()},
			.error = tovaris_test::ChildStream::Inherit});
	ASSERT_TRUE(program.WaitForOutput("ready", std::chrono::seconds(10))) << program.Output();
	ASSERT_TRUE(tovaris_test::WaitUntil(
		[&] {
			std::string tree;
			RunCommand("xwininfo -root -tree", server.Display(), &tree);
			return tree.find("\"First window\"") != std::string::npos
				&& tree.find("\"Second window\"") != std::string::npos;
		},
		std::chrono::seconds(10)));

	server.Kill();
	int status = program.WaitForExit(std::chrono::seconds(20));
	ASSERT_NE(status, tovaris_test::ChildProcess::kStillRunning)
		<< "the program did not end: " << program.Output();
	EXPECT_EQ(status, 0) << program.Output();
	EXPECT_NE(program.Output().find("quit requested: First window"), std::string::npos)
		<< program.Output();
	EXPECT_NE(program.Output().find("quit requested: Second window"), std::string::npos)
		<< program.Output();
	EXPECT_NE(program.Output().find("ended"), std::string::npos) << program.Output();
}

// At scale 1.5 the server sees a window of 1.5 times its points, limits included, and a click on
// the pixels of a button reaches that button.
TEST_F(X11Test, AtScale1_5_TheWindowIsLargerInPixels_AndAClickLandsOnTheSameButton)
{
	BPrivate::SetDisplayScale(1.5);
	RecordingWindow* window = MakeWindow("Scaled");
	window->SetSizeLimits(300, 600, 200, 400);
	BPrivate::SetDisplayScale(1);
	unsigned long id = XWindow(window);
	ASSERT_TRUE(WaitMapped(id));
	std::string info = Tool("xwininfo -id " + Hex(id));
	// 301 by 201 points, from (100, 100).
	EXPECT_NE(info.find("Width: 452"), std::string::npos) << info;
	EXPECT_NE(info.find("Height: 302"), std::string::npos) << info;
	EXPECT_NE(info.find("Absolute upper-left X:  150"), std::string::npos) << info;
	// The limits were set after the window was shown: they reach the server with the window's
	// next turn.
	std::string hints;
	EXPECT_TRUE(tovaris_test::WaitUntil([&] {
		hints = Tool("xprop -id " + Hex(id) + " WM_NORMAL_HINTS");
		return hints.find("program specified minimum size: 452 by 302") != std::string::npos
			&& hints.find("program specified maximum size: 902 by 602") != std::string::npos;
	})) << hints;

	// The button is at (10, 10, 85, 35) in the window. Its point (80, 32) is 120 and 48 pixels
	// into the window, which taken as points would be beside it; 12 pixels in are 8 points, above
	// and left of it, though 12 points would be on it.
	ASSERT_EQ(RunCommand("xdotool mousemove --sync 270 198 click 1", Display(), nullptr), 0);
	EXPECT_TRUE(tovaris_test::WaitUntil([&] { return Count(window, 'okay') == 1; }));
	ASSERT_EQ(RunCommand("xdotool mousemove --sync 162 162 click 1", Display(), nullptr), 0);
	ASSERT_TRUE(WaitIdle(window));
	EXPECT_EQ(Count(window, 'okay'), 1);
	EXPECT_EQ(Count(window, 'auto'), 0);
	Close(window);
}

} // namespace

namespace {

bool ToolTipShown(const char* text)
{
	std::string output;
	return RunCommand(std::string("xdotool search --onlyvisible --name '^") + text + "$'",
			   Display(), &output)
		== 0;
}

TEST_F(X11Test, ToolTip_ShowsAfterTheRest_AndHidesOnAClickAndWhenThePointerLeaves)
{
	auto* window = MakeWindow();
	ASSERT_TRUE(WaitMapped(XWindow(window)));
	WithLock(window, [&] { fButton->SetToolTip("Runs: playerctl next"); });
	// The button's middle, then a spot of the window with no tooltip.
	const std::string onButton = "xdotool mousemove 150 122";
	const std::string offButton = "xdotool mousemove 350 280";
	ASSERT_EQ(RunCommand(offButton, Display(), nullptr), 0);
	ASSERT_EQ(RunCommand(onButton, Display(), nullptr), 0);
	ASSERT_TRUE(tovaris_test::WaitUntil([] { return ToolTipShown("Runs: playerctl next"); }));

	ASSERT_EQ(RunCommand("xdotool click 1", Display(), nullptr), 0);
	ASSERT_TRUE(tovaris_test::WaitUntil([] { return !ToolTipShown("Runs: playerctl next"); }));
	ASSERT_TRUE(tovaris_test::WaitUntil([&] { return Count(window, 'okay') == 1; }));
	// Not back while the pointer stays; back once it has left and come again.
	ASSERT_TRUE(WaitIdle(window));
	EXPECT_FALSE(ToolTipShown("Runs: playerctl next"));
	ASSERT_EQ(RunCommand(offButton, Display(), nullptr), 0);
	ASSERT_EQ(RunCommand(onButton, Display(), nullptr), 0);
	ASSERT_TRUE(tovaris_test::WaitUntil([] { return ToolTipShown("Runs: playerctl next"); }));

	ASSERT_EQ(RunCommand(offButton, Display(), nullptr), 0);
	EXPECT_TRUE(tovaris_test::WaitUntil([] { return !ToolTipShown("Runs: playerctl next"); }));
	Close(window);
}

TEST_F(X11Test, ToolTip_IsHiddenWhenTheWindowIsDeactivated)
{
	auto* window = MakeWindow();
	ASSERT_TRUE(WaitMapped(XWindow(window)));
	WithLock(window, [&] { fButton->SetToolTip("Launches text/html"); });
	ASSERT_EQ(RunCommand("xdotool mousemove 350 280 mousemove 150 122", Display(), nullptr), 0);
	ASSERT_TRUE(tovaris_test::WaitUntil([] { return ToolTipShown("Launches text/html"); }));
	BMessage deactivated(B_WINDOW_ACTIVATED);
	deactivated.AddBool("active", false);
	// Told active first, so that the change to inactive is one.
	BMessage activated(B_WINDOW_ACTIVATED);
	activated.AddBool("active", true);
	ASSERT_EQ(window->PostMessage(&activated), B_OK);
	ASSERT_EQ(window->PostMessage(&deactivated), B_OK);
	EXPECT_TRUE(tovaris_test::WaitUntil([] { return !ToolTipShown("Launches text/html"); }));
	Close(window);
}

} // namespace
