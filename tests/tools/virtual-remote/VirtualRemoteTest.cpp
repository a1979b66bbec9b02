// The virtual remote's window offscreen: its keys' codes on the pseudo-terminal, the repeats of a
// held key, and the answer to the probe.
#include "DeviceReader.h"

#include <RemoteWindow.h>
#include <WindowPrivate.h>

#include <TestSupport.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>

using namespace tovaris_test;
using namespace virtual_remote_test;
using BPrivate::WindowAccess;
using std::chrono::milliseconds;

namespace {

constexpr milliseconds kDeadline = std::chrono::seconds(10);

BPoint Centre(const RemoteKey& key)
{
	BRect frame = RemoteKeyFrame(key);
	return BPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
}

// A remote window that tells when it has handled everything posted to it before.
class SyncedRemoteWindow : public RemoteWindow {
public:
	using RemoteWindow::RemoteWindow;

	void MessageReceived(BMessage* message) override
	{
		if (message->what == kSync)
			fSynced++;
		else
			RemoteWindow::MessageReceived(message);
	}

	bool WaitIdle()
	{
		int32 before = fSynced.load();
		return PostMessage(kSync) == B_OK && WaitUntil([&] { return fSynced.load() > before; });
	}

	static constexpr uint32 kSync = 'SYNC';
	std::atomic<int32> fSynced{0};
};

class VirtualRemoteTest : public testing::Test {
protected:
	void SetUp() override
	{
		auto device = std::make_unique<VirtualIrman>();
		ASSERT_TRUE(device->Create("virtual_remote_test"));
		fPath = device->DevicePath();
		fWindow = new SyncedRemoteWindow(BPoint(0, 0), std::move(device));
		fWindow->Show();
		fReader = std::make_unique<DeviceReader>(fPath);
		ASSERT_TRUE(fReader->IsOpen());
	}

	void TearDown() override
	{
		if (fWindow->Lock())
			fWindow->Quit();
	}

	void Mouse(uint32 what, const RemoteKey& key, uint32 buttons)
	{
		BMessage message = WindowAccess::MouseMessage(what, Centre(key), buttons);
		fWindow->PostMessage(&message, fWindow);
	}

	int32 CodesSent()
	{
		int32 count = -1;
		if (fWindow->Lock()) {
			count = fWindow->CodesSent();
			fWindow->Unlock();
		}
		return count;
	}

	// Every code sent so far has reached the device: the count is taken with the window
	// locked, so none is on its way.
	std::string AllSent()
	{
		size_t expected = (size_t)CodesSent() * 6;
		return fReader->ReadUntil(expected, kDeadline);
	}

	std::string fPath;
	SyncedRemoteWindow* fWindow = nullptr;
	std::unique_ptr<DeviceReader> fReader;
};

// How many times `code` follows itself in `bytes`, or -1 when they are anything else.
int Repeats(const std::string& bytes, const std::string& code)
{
	if (bytes.size() % code.size() != 0)
		return -1;
	for (size_t at = 0; at < bytes.size(); at += code.size()) {
		if (bytes.compare(at, code.size(), code) != 0)
			return -1;
	}
	return (int)(bytes.size() / code.size());
}

} // namespace

TEST(RemoteKeys, EveryKeyHasItsOwnCodeAndPlace)
{
	std::set<std::array<uint8, 6>> codes;
	std::set<std::pair<int, int>> places;
	for (const RemoteKey& key : RemoteKeys()) {
		codes.insert(key.code);
		places.insert({key.column, key.row});
		EXPECT_EQ(FindRemoteKey(key.name), &key);
	}
	EXPECT_EQ(codes.size(), RemoteKeys().size());
	EXPECT_EQ(places.size(), RemoteKeys().size());
	for (const char* name : {"power", "digit 0", "digit 9", "play", "stop", "next", "previous",
			 "volume up", "volume down", "channel up", "channel down", "mute"})
		EXPECT_NE(FindRemoteKey(name), nullptr) << name;
	EXPECT_EQ(FindRemoteKey("eject"), nullptr);
}

TEST_F(VirtualRemoteTest, Click_WritesTheKeysCode)
{
	const RemoteKey& play = *FindRemoteKey("play");
	Mouse(B_MOUSE_DOWN, play, B_PRIMARY_MOUSE_BUTTON);
	Mouse(B_MOUSE_UP, play, 0);
	std::string bytes = fReader->ReadUntil(6, kDeadline);
	ASSERT_GE(bytes.size(), 6u);
	EXPECT_EQ(bytes.substr(0, 6), CodeBytes(play.code));

	// A click is one code, or more only if the loop was held up past a repeat between the two
	// events; never another key's.
	ASSERT_TRUE(fWindow->WaitIdle());
	EXPECT_GE(Repeats(AllSent(), CodeBytes(play.code)), 1);
}

TEST_F(VirtualRemoteTest, Hold_RepeatsAtTheHardwaresPace_AndReleaseStops)
{
	const RemoteKey& volume = *FindRemoteKey("volume up");
	auto pressed = std::chrono::steady_clock::now();
	Mouse(B_MOUSE_DOWN, volume, B_PRIMARY_MOUSE_BUTTON);
	std::string bytes = fReader->ReadUntil(4 * 6, kDeadline);
	auto fourth = std::chrono::steady_clock::now();
	ASSERT_GE(bytes.size(), 24u);
	// Three repeats after the first code, each a full interval later: not a burst.
	EXPECT_GE(fourth - pressed, milliseconds(3 * RemoteWindow::kRepeatInterval / 1000));

	Mouse(B_MOUSE_UP, volume, 0);
	ASSERT_TRUE(fWindow->WaitIdle());
	int32 sent = CodesSent();
	std::string all = AllSent();
	EXPECT_EQ(Repeats(all, CodeBytes(volume.code)), sent);
	// Three repeat intervals without a code: released, it stays silent.
	size_t before = all.size();
	EXPECT_EQ(fReader->ReadUntil(before + 1, milliseconds(350)).size(), before);
	EXPECT_EQ(CodesSent(), sent);
}

TEST_F(VirtualRemoteTest, DraggedOffTheKey_StopsRepeating)
{
	const RemoteKey& next = *FindRemoteKey("next");
	Mouse(B_MOUSE_DOWN, next, B_PRIMARY_MOUSE_BUTTON);
	ASSERT_GE(fReader->ReadUntil(2 * 6, kDeadline).size(), 12u);
	BMessage away = WindowAccess::MouseMessage(B_MOUSE_MOVED, BPoint(2, 2), B_PRIMARY_MOUSE_BUTTON);
	fWindow->PostMessage(&away, fWindow);
	ASSERT_TRUE(fWindow->WaitIdle());
	int32 sent = CodesSent();
	std::string all = AllSent();
	size_t before = all.size();
	EXPECT_EQ(fReader->ReadUntil(before + 1, milliseconds(350)).size(), before);
	EXPECT_EQ(Repeats(fReader->Bytes(), CodeBytes(next.code)), sent);
	Mouse(B_MOUSE_UP, next, 0);
}

TEST_F(VirtualRemoteTest, Probe_IsAnsweredWithOK)
{
	ASSERT_TRUE(fReader->Write("IR"));
	EXPECT_EQ(fReader->ReadUntil(2, kDeadline), "OK");
	// Bytes between the two start it over, as on the IRman.
	ASSERT_TRUE(fReader->Write("IxR"));
	EXPECT_EQ(fReader->ReadUntil(3, milliseconds(300)), "OK");
}
