// Real X11 windows under an Xvfb server that the test starts itself, driven with xdotool and
// looked at with xprop and xwininfo, as a user and a window manager would.
#include "ListTestSupport.h"
#include "WindowTestSupport.h"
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

#include <cstdio>
#include <cstdlib>
#include <regex>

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
	auto* window = new RecordingWindow(BRect(100, 100, 400, 300), "Tabs");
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
