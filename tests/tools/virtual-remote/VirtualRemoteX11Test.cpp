// The virtual remote as a program under a private X server: a click of the real pointer on a key
// sends the key's code.
#include "DeviceReader.h"

#include <RemoteWindow.h>

#include <ChildProcess.h>
#include <TestSupport.h>
#include <WindowManager.h>
#include <XvfbServer.h>
#include <gtest/gtest.h>

using namespace tovaris_test;
using namespace virtual_remote_test;
using interface_test::RunCommand;
using interface_test::WindowManager;
using interface_test::XvfbEnvironment;

TEST(VirtualRemoteX11, ClickOnAKey_SendsItsCode)
{
	ASSERT_TRUE(XvfbEnvironment::sServer.IsRunning()) << XvfbEnvironment::sServer.Error();
	ChildProcess remote({BinaryPath("tovaris-virtual-remote")});
	std::string device;
	ASSERT_TRUE(remote.ReadOutputLine(&device));
	DeviceReader reader(device);
	ASSERT_TRUE(reader.IsOpen()) << device;

	const RemoteKey& key = *FindRemoteKey("digit 7");
	BRect frame = RemoteKeyFrame(key);
	std::string click = "timeout 20 xdotool search --sync --name '^Virtual remote$' mousemove "
						"--window %1 "
		+ std::to_string((int)(frame.left + frame.right) / 2) + " "
		+ std::to_string((int)(frame.top + frame.bottom) / 2) + " click 1";
	// The window may be mapped a moment after it has its name: a click before that reaches
	// nothing, so click again until one lands.
	std::string output;
	ASSERT_TRUE(WaitUntil(
		[&] {
			if (RunCommand(click, XvfbEnvironment::sServer.Display(), &output) != 0)
				return false;
			return reader.ReadUntil(6, std::chrono::milliseconds(500)).size() >= 6;
		},
		std::chrono::seconds(30)))
		<< output;
	EXPECT_EQ(reader.Bytes().substr(0, 6), CodeBytes(key.code));

	remote.Signal(SIGTERM);
	EXPECT_NE(remote.WaitForExit(), ChildProcess::kStillRunning);
}

// The remote never takes the keyboard, not even from a window manager on a click: the keys bridge
// types into the window the user was in. Its keys still answer clicks.
TEST(VirtualRemoteX11, NeverTakesTheFocus_AndItsKeysStillAnswerClicks)
{
	ASSERT_TRUE(XvfbEnvironment::sServer.IsRunning()) << XvfbEnvironment::sServer.Error();
	const std::string display = XvfbEnvironment::sServer.Display();
	WindowManager manager;
	ASSERT_TRUE(manager.Start(display)) << manager.Error();
	ChildProcess remote({BinaryPath("tovaris-virtual-remote")});
	std::string device;
	ASSERT_TRUE(remote.ReadOutputLine(&device));
	DeviceReader reader(device);
	ASSERT_TRUE(reader.IsOpen()) << device;
	std::string window;
	ASSERT_TRUE(WaitUntil([&] {
		return RunCommand("xdotool search --onlyvisible --name '^Virtual remote$'", display,
				   &window)
			== 0;
	}));
	window = window.substr(0, window.find('\n'));
	std::string properties;
	ASSERT_EQ(RunCommand("xprop -id " + window + " WM_HINTS WM_PROTOCOLS", display, &properties),
		0);
	EXPECT_NE(properties.find("Client accepts input or input focus: False"), std::string::npos)
		<< properties;
	EXPECT_EQ(properties.find("WM_TAKE_FOCUS"), std::string::npos) << properties;

	const RemoteKey& key = *FindRemoteKey("digit 7");
	BRect frame = RemoteKeyFrame(key);
	std::string click = "xdotool mousemove --window " + window + " "
		+ std::to_string((int)(frame.left + frame.right) / 2) + " "
		+ std::to_string((int)(frame.top + frame.bottom) / 2) + " click 1";
	std::string output;
	ASSERT_TRUE(WaitUntil(
		[&] {
			if (RunCommand(click, display, &output) != 0)
				return false;
			return reader.ReadUntil(6, std::chrono::milliseconds(500)).size() >= 6;
		},
		std::chrono::seconds(30)))
		<< output;
	EXPECT_EQ(reader.Bytes().substr(0, 6), CodeBytes(key.code));
	// The window manager has had the click: the focus is still not the remote's.
	std::string focus;
	ASSERT_EQ(RunCommand("xdotool getwindowfocus", display, &focus), 0);
	EXPECT_NE(focus.substr(0, focus.find('\n')), window);

	remote.Signal(SIGTERM);
	EXPECT_NE(remote.WaitForExit(), ChildProcess::kStillRunning);
}
