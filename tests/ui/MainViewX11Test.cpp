// The main view in a real window under an Xvfb of the test's own: the lists and tabs of the
// fixture application folder, and a function button clicked with xdotool posting 800.
#include "UiTestSupport.h"
#include <XvfbServer.h>

#include <ConfigBox.h>
#include <ConfigItem.h>
#include <ConfigListView.h>
#include <ConnectBox.h>
#include <FuncView.h>
#include <MessageCodes.h>
#include <SettingsBox.h>

#include <FunctionNode.h>

#include <TabView.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace interface_test;
using namespace ui_test;
using BPrivate::WindowAccess;

namespace {

TEST(MainViewX11Test, ClickedFunctionButton_Posts800_ToTheWindow)
{
	ASSERT_TRUE(XvfbEnvironment::sServer.IsRunning()) << XvfbEnvironment::sServer.Error();
	ASSERT_FALSE(WindowAccess::IsOffscreen());
	FixtureFolder folder;
	MainView* view = nullptr;
	// Without a window manager the window is mapped exactly there.
	RecordingWindow* window = MainViewWindow(&view, BRect(100, 100, 700, 520));
	int32 configurations = 0;
	int32 settings = 0;
	WithLock(window, [&] {
		configurations = view->configBox->listView->CountItems();
		settings = view->settingsBox->listView->CountItems();
	});
	EXPECT_EQ(configurations, 2);
	EXPECT_EQ(settings, 1);

	// The list's order is the file system's: find the player's row.
	int32 player = -1;
	WithLock(window, [&] {
		ConfigListView* list = view->configBox->listView;
		for (int32 i = 0; i < list->CountItems(); i++) {
			if (std::string(static_cast<ConfigItem*>(list->ItemAt(i))->GetFileName())
					.ends_with("/Player.zepc"))
				player = i;
		}
	});
	ASSERT_GE(player, 0);
	view->SelectConfig(player);
	ASSERT_TRUE(tovaris_test::WaitUntil([&] {
		int32 tabs = 0;
		WithLock(window, [&] { tabs = view->connectBox->tabView->CountTabs(); });
		return tabs == 3;
	}));

	BPoint onScreen;
	WithLock(window, [&] {
		BView* button = view->connectBox->tabView->ViewForTab(0)->ChildAt(1);
		BPoint middle = button->ConvertToWindow(BPoint(65, 10));
		BRect frame = window->Frame();
		onScreen = BPoint(std::floor(frame.left + middle.x), std::floor(frame.top + middle.y));
	});
	ASSERT_TRUE(tovaris_test::WaitUntil([&] {
		std::string output;
		return RunCommand("xwininfo -id " + std::to_string(WindowAccess::NativeWindow(window)),
				   XvfbEnvironment::sServer.Display(), &output)
			== 0
			&& output.find("IsViewable") != std::string::npos;
	}));
	std::string command = "xdotool mousemove --sync " + std::to_string((int)onScreen.x) + " "
		+ std::to_string((int)onScreen.y) + " click 1";
	ASSERT_EQ(RunCommand(command, XvfbEnvironment::sServer.Display(), nullptr), 0);
	ASSERT_TRUE(tovaris_test::WaitUntil([&] { return Count(window, kMsgFunctionPressed) == 1; }));
	WithLock(window, [&] {
		for (BMessage& message : window->fMessages) {
			void* pointer = nullptr;
			if (message.what == kMsgFunctionPressed
				&& message.FindPointer("FunctionPointer", &pointer) == B_OK) {
				auto* function = static_cast<FunctionNode*>(pointer);
				EXPECT_STREQ(function->title, "Stop");
				delete function;
			}
		}
	});
	Close(window);
}

} // namespace
