// The virtual remote as a program under a private X server: a click of the real pointer on a key
// sends the key's code.
#include "DeviceReader.h"

#include <RemoteWindow.h>

#include <ChildProcess.h>
#include <TestSupport.h>
#include <XvfbServer.h>
#include <gtest/gtest.h>

using namespace tovaris_test;
using namespace virtual_remote_test;
using interface_test::RunCommand;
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
