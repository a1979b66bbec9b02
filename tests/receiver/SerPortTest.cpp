#include "ReceiverTestSupport.h"
#include "VirtualReceiverProcess.h"

#include <MessageCodes.h>
#include <ReceiverDeviceList.h>
#include <SerPort.h>

#include <TestSupport.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <thread>

using namespace tovaris_test;

namespace {

const std::string kCodeA("\x01\x02\x03\x04\x05\x06", 6);
const std::string kCodeB("\x0a\x0b\x0c\x0d\x0e\x0f", 6);

// A link with its recording looper, destroyed in the right order: the link first, since it posts
// to the looper until its worker has stopped.
class LinkFixture : public testing::Test {
protected:
	void SetUp() override
	{
		SerPort::keyActive = false;
		SerPort::releaseDeadline = 0;
		fLooper = new RecordingLooper;
		fLooper->Run();
	}

	void TearDown() override
	{
		fLink.reset();
		fLooper->Stop();
	}

	void StartLink(const std::string& devices, bool withLooper = true)
	{
		fPorts = std::make_unique<ScopedPortList>(devices);
		fLink = std::make_unique<SerPort>(&fObserver);
		if (withLooper)
			fLink->SetLooper(fLooper);
	}

	// A link whose worker is stopped, with its port open on `device`, as the search leaves it,
	// so that a test can run the read step itself.
	void OpenStoppedLink(const std::string& device)
	{
		StartLink("");
		fLink->StopRunning();
		ASSERT_EQ(fLink->finished.load(), 1);
		ASSERT_GT(fLink->port.Open(device.c_str()), 0);
		fLink->port.SetBlocking(false);
	}

	bool WaitForBytes(ssize_t count)
	{
		return WaitUntil([&] { return fLink->port.WaitForInput() >= count; });
	}

	std::vector<PostedEvent> EventsOf(uint32 what)
	{
		std::vector<PostedEvent> result;
		for (const PostedEvent& event : fLooper->Events()) {
			if (event.what == what)
				result.push_back(event);
		}
		return result;
	}

	RecordingLooper* fLooper = nullptr;
	RecordingObserver fObserver;
	std::unique_ptr<ScopedPortList> fPorts;
	std::unique_ptr<SerPort> fLink;
};

} // namespace

TEST_F(LinkFixture, Receiver_IsFoundOnceThenKeysAndTheReleaseArePosted)
{
	VirtualReceiverProcess receiver;
	StartLink(receiver.Device());
	ASSERT_TRUE(fLooper->WaitForCount(kMsgReceiverFound, 1));
	EXPECT_EQ(fObserver.FoundOnce(1), std::vector<std::string>{receiver.Device()});
	EXPECT_EQ(fLink->threadId >= 0, true);

	ASSERT_EQ(receiver.Command("key 01 02 03 04 05 06"), "ok");
	ASSERT_TRUE(fLooper->WaitForCount(kMsgKeyReleased, 1));
	std::vector<PostedEvent> keys = EventsOf(kMsgKeyPressed);
	ASSERT_EQ(keys.size(), 1u);
	// "FingerPrint": the 6 bytes as one fixed-size item of type 'CSTR'.
	EXPECT_EQ(keys[0].code, kCodeA);
	EXPECT_EQ(keys[0].codeItems, 1);
	std::vector<PostedEvent> releases = EventsOf(kMsgKeyReleased);
	ASSERT_EQ(releases.size(), 1u);
	// 200 ms without a code, measured where the looper sees them.
	EXPECT_GE(releases[0].when - keys[0].when, 150000);
	EXPECT_EQ(fLooper->Count(kMsgReceiverFound), 1);
}

// Each of these answers, or none, means the receiver is not on that device; the search goes on to
// the next, where it is.
struct BadAnswer {
	const char* name;
	const char* setup;
};

void PrintTo(const BadAnswer& answer, std::ostream* stream)
{
	*stream << answer.setup;
}

class BadAnswerTest : public LinkFixture, public testing::WithParamInterface<BadAnswer> {};

TEST_P(BadAnswerTest, IsNotTakenForTheReceiver)
{
	VirtualReceiverProcess bad;
	VirtualReceiverProcess good;
	ASSERT_EQ(bad.Command(GetParam().setup), "ok");
	StartLink(bad.Device() + ":" + good.Device());
	ASSERT_TRUE(fLooper->WaitForCount(kMsgReceiverFound, 1));
	EXPECT_EQ(fObserver.FoundOnce(1), std::vector<std::string>{good.Device()});
	EXPECT_GE(bad.Number("probes"), 1);

	// The port stays on the good device: a code from the bad one never arrives.
	ASSERT_EQ(bad.Command("key 0a 0b 0c 0d 0e 0f"), "ok");
	ASSERT_EQ(good.Command("key 01 02 03 04 05 06"), "ok");
	ASSERT_TRUE(fLooper->WaitForCount(kMsgKeyReleased, 1));
	std::vector<PostedEvent> keys = EventsOf(kMsgKeyPressed);
	ASSERT_EQ(keys.size(), 1u);
	EXPECT_EQ(keys[0].code, kCodeA);
	EXPECT_EQ(fLooper->Count(kMsgReceiverFound), 1);
}

INSTANTIATE_TEST_SUITE_P(Answers, BadAnswerTest,
	testing::Values(BadAnswer{"OneByteTooMany", "answer OKK"}, BadAnswer{"OneByte", "answer O"},
		BadAnswer{"Reversed", "answer KO"}, BadAnswer{"Silence", "silent"},
		BadAnswer{"TooLate", "delay 800"}),
	[](const testing::TestParamInfo<BadAnswer>& info) { return std::string(info.param.name); });

TEST_F(LinkFixture, SilentDevice_IsProbedAgainWithoutPauseUntilItAnswers)
{
	VirtualReceiverProcess receiver;
	ASSERT_EQ(receiver.Command("silent"), "ok");
	StartLink(receiver.Device());
	ASSERT_TRUE(WaitUntil([&] { return fObserver.Passes().size() >= 3; }));
	std::vector<SearchPass> passes = fObserver.Passes();
	// A pass that opened a device starts the next at once: one probe (about 405 ms) per pass.
	EXPECT_LT((passes[2].when - passes[0].when) / 2, 1000000);
	ASSERT_EQ(passes[0].devices.size(), 1u);
	EXPECT_EQ(passes[0].devices[0].name, receiver.Device());
	EXPECT_EQ(passes[0].devices[0].status, B_OK);
	EXPECT_EQ(fLooper->Count(kMsgReceiverFound), 0);

	ASSERT_EQ(receiver.Command("answer OK"), "ok");
	ASSERT_TRUE(fLooper->WaitForCount(kMsgReceiverFound, 1));
	EXPECT_EQ(fObserver.FoundOnce(1), std::vector<std::string>{receiver.Device()});
}

TEST_F(LinkFixture, EmptyDeviceList_PausesOneSecondBetweenPasses)
{
	StartLink("");
	ASSERT_TRUE(WaitUntil([&] { return fObserver.Passes().size() >= 3; }));
	std::vector<SearchPass> passes = fObserver.Passes();
	for (size_t i = 0; i < passes.size(); i++)
		EXPECT_TRUE(passes[i].devices.empty());
	for (size_t i = 1; i < passes.size(); i++)
		EXPECT_GE(passes[i].when - passes[i - 1].when, 950000);
	EXPECT_TRUE(fLooper->Events().empty());
}

TEST_F(LinkFixture, DevicesThatCannotBeOpened_PauseTooAndReportWhy)
{
	TempDir folder;
	std::string file = folder.Write("plain-file", "OK");
	StartLink("/dev/tovaris-missing:" + file);
	ASSERT_TRUE(WaitUntil([&] { return fObserver.Passes().size() >= 2; }));
	std::vector<SearchPass> passes = fObserver.Passes();
	ASSERT_EQ(passes[0].devices.size(), 2u);
	EXPECT_EQ(passes[0].devices[0].name, "/dev/tovaris-missing");
	EXPECT_EQ(passes[0].devices[0].status, B_ENTRY_NOT_FOUND);
	EXPECT_EQ(passes[0].devices[1].name, file);
	EXPECT_EQ(passes[0].devices[1].status, B_DEV_INVALID_IOCTL);
	EXPECT_GE(passes[1].when - passes[0].when, 950000);
}

TEST_F(LinkFixture, TooLongListEntry_IsSkippedNotTakenForTheEndOfTheList)
{
	VirtualReceiverProcess receiver;
	StartLink("/" + std::string(2000, 'x') + ":" + receiver.Device());
	ASSERT_TRUE(fLooper->WaitForCount(kMsgReceiverFound, 1));
	EXPECT_EQ(fObserver.FoundOnce(1), std::vector<std::string>{receiver.Device()});
}

// The link's own stop ends the pause; the base's Abort, which only sets the flag, is noticed at
// the pause's next step.
class StopDuringThePauseTest : public LinkFixture, public testing::WithParamInterface<bool> {};

TEST_P(StopDuringThePauseTest, IsNoticedWellWithinThePause)
{
	StartLink("");
	ASSERT_TRUE(WaitUntil([&] { return fObserver.Passes().size() >= 1; }));
	bigtime_t start = system_time();
	if (GetParam())
		fLink->Abort();
	else
		fLink.reset();
	// The pause lasts a second.
	EXPECT_LT(system_time() - start, 500000);
	EXPECT_TRUE(fLink == nullptr || fLink->finished == 1);
}

INSTANTIATE_TEST_SUITE_P(Stops, StopDuringThePauseTest, testing::Values(false, true),
	[](const testing::TestParamInfo<bool>& info) {
		return std::string(info.param ? "ThroughAbort" : "ThroughDestruction");
	});

TEST_F(LinkFixture, StopDuringAProbe_ReturnsOnceTheProbeHasEnded)
{
	VirtualReceiverProcess receiver;
	ASSERT_EQ(receiver.Command("silent"), "ok");
	StartLink(receiver.Device());
	ASSERT_TRUE(WaitUntil([&] { return receiver.Number("probes") >= 1; }));
	fLink->StopRunning();
	EXPECT_EQ(fLink->finished.load(), 1);
	long probes = receiver.Number("probes");
	// No new probe starts after the stop.
	EXPECT_EQ(receiver.Command("pause 500"), "ok");
	EXPECT_EQ(receiver.Number("probes"), probes);
}

TEST_F(LinkFixture, StopWhilePolling_ReturnsWithinAPass)
{
	VirtualReceiverProcess receiver;
	StartLink(receiver.Device());
	ASSERT_TRUE(fLooper->WaitForCount(kMsgReceiverFound, 1));
	bigtime_t start = system_time();
	fLink->StopRunning();
	EXPECT_LT(system_time() - start, 1000000);
	EXPECT_EQ(fLink->finished.load(), 1);
}

TEST_F(LinkFixture, RestartAfterStop_SearchesAfreshOnTheOpenPort)
{
	VirtualReceiverProcess receiver;
	StartLink(receiver.Device());
	ASSERT_TRUE(fLooper->WaitForCount(kMsgReceiverFound, 1));
	fLink->StopRunning();
	EXPECT_TRUE(fLink->port.IsOpen());
	EXPECT_FALSE(fLink->LockDataButDontWait());
	fLink->StartRunning();
	ASSERT_TRUE(fLooper->WaitForCount(kMsgReceiverFound, 2));
	EXPECT_EQ(receiver.Number("probes"), 2);
	EXPECT_TRUE(fLink->LockDataButDontWait());
	fLink->UnlockData();
}

TEST_F(LinkFixture, NoLooper_TheFoundEventWaitsForTheLooper_AndCodesMeanwhileAreDropped)
{
	VirtualReceiverProcess receiver;
	StartLink(receiver.Device(), false);
	// Told after 953 was posted, to nobody.
	ASSERT_TRUE(WaitUntil([&] { return fObserver.Found().size() == 1; }));
	ASSERT_EQ(receiver.Command("key 0a 0b 0c 0d 0e 0f"), "ok");
	// Read by the link, and dropped: nobody to tell.
	ASSERT_TRUE(WaitUntil([&] { return receiver.Number("pending") == 0; }));
	fLink->SetLooper(fLooper);
	ASSERT_EQ(receiver.Command("key 01 02 03 04 05 06"), "ok");
	ASSERT_TRUE(fLooper->WaitForCount(kMsgKeyPressed, 1));
	std::vector<PostedEvent> events = fLooper->Events();
	ASSERT_GE(events.size(), 2u);
	EXPECT_EQ(events[0].what, (uint32)kMsgReceiverFound);
	EXPECT_EQ(fLooper->Count(kMsgReceiverFound), 1);
	std::vector<PostedEvent> keys = EventsOf(kMsgKeyPressed);
	ASSERT_EQ(keys.size(), 1u);
	EXPECT_EQ(keys[0].code, kCodeA);
	// Set again, the looper is not told twice.
	fLink->SetLooper(fLooper);
	ASSERT_TRUE(fLooper->WaitForCount(kMsgKeyReleased, 1));
	EXPECT_EQ(fLooper->Count(kMsgReceiverFound), 1);
}

TEST_F(LinkFixture, ReadStep_WithoutLooperPostsNothingAndKeepsItsState)
{
	VirtualReceiverProcess receiver;
	OpenStoppedLink(receiver.Device());
	fLink->SetLooper(nullptr);
	ASSERT_EQ(receiver.Command("key 0a 0b 0c 0d 0e 0f"), "ok");
	ASSERT_TRUE(WaitForBytes(6));
	fLink->Read();
	EXPECT_EQ(fLink->port.WaitForInput(), 0);
	EXPECT_TRUE(SerPort::keyActive);

	fLink->SetLooper(fLooper);
	ASSERT_EQ(receiver.Command("key 01 02 03 04 05 06"), "ok");
	ASSERT_TRUE(WaitForBytes(6));
	fLink->Read();
	ASSERT_TRUE(fLooper->WaitForCount(kMsgKeyPressed, 1));
	std::vector<PostedEvent> keys = EventsOf(kMsgKeyPressed);
	ASSERT_EQ(keys.size(), 1u);
	EXPECT_EQ(keys[0].code, kCodeA);
}

TEST_F(LinkFixture, HeldKey_GivesOneCodePerRepeatAndOneReleaseAtTheEnd)
{
	VirtualReceiverProcess receiver;
	StartLink(receiver.Device());
	ASSERT_TRUE(fLooper->WaitForCount(kMsgReceiverFound, 1));
	// Codes 100 ms apart for two seconds.
	ASSERT_EQ(receiver.Command("hold 01 02 03 04 05 06 20 100"), "ok");
	ASSERT_TRUE(fLooper->WaitForCount(kMsgKeyReleased, 1));
	EXPECT_EQ(fLooper->Count(kMsgKeyPressed), 20);
	std::vector<PostedEvent> events = fLooper->Events();
	// The release is the last event, after the last code.
	EXPECT_EQ(events.back().what, (uint32)kMsgKeyReleased);
	EXPECT_EQ(fLooper->Count(kMsgKeyReleased), 1);
}

TEST_F(LinkFixture, ReadStep_ReceiverGoneWhileAKeyIsDown_ReleasesItClosesThePortAndTellsTheLoss)
{
	VirtualReceiverProcess receiver;
	OpenStoppedLink(receiver.Device());
	// A key down whose release is far off: only the loss can release it now.
	SerPort::keyActive = true;
	SerPort::releaseDeadline = system_time() + 10000000;
	ASSERT_EQ(receiver.Command("hangup"), "ok");
	fLink->Read();
	EXPECT_FALSE(SerPort::keyActive);
	EXPECT_FALSE(fLink->port.IsOpen());
	ASSERT_TRUE(fLooper->WaitForCount(kMsgReceiverLost, 1));
	ASSERT_EQ(fObserver.Failures().size(), 1u);
	EXPECT_EQ(fObserver.Failures()[0].second, B_IO_ERROR);
	// A closed port is no new failure, and nothing more is released or lost.
	fLink->Read();
	EXPECT_EQ(fObserver.Failures().size(), 1u);
	std::vector<PostedEvent> events = fLooper->Events();
	ASSERT_EQ(events.size(), 2u);
	EXPECT_EQ(events[0].what, (uint32)kMsgKeyReleased);
	EXPECT_EQ(events[1].what, (uint32)kMsgReceiverLost);
}

TEST_F(LinkFixture, ReceiverUnpluggedAndPluggedBack_IsFoundAgainWithoutSpinningMeanwhile)
{
	VirtualReceiverProcess first;
	VirtualReceiverProcess second;
	PluggedDevice device;
	ASSERT_TRUE(device.PlugIn(first.Device()));
	StartLink(device.Path());
	ASSERT_TRUE(fLooper->WaitForCount(kMsgReceiverFound, 1));
	ASSERT_EQ(first.Command("key 01 02 03 04 05 06"), "ok");
	ASSERT_TRUE(fLooper->WaitForCount(kMsgKeyPressed, 1));

	ASSERT_TRUE(device.PlugIn(""));
	ASSERT_EQ(first.Command("hangup"), "ok");
	ASSERT_TRUE(WaitUntil([&] { return fObserver.Passes().size() >= 1; }));
	// The key that was down was released before the search began; the looper may not have
	// handled that post yet when the search's first pass is seen.
	ASSERT_TRUE(fLooper->WaitForCount(kMsgReceiverLost, 1));
	std::vector<PostedEvent> events = fLooper->Events();
	ASSERT_EQ(events.size(), 4u);
	EXPECT_EQ(events[2].what, (uint32)kMsgKeyReleased);
	EXPECT_EQ(events[3].what, (uint32)kMsgReceiverLost);
	ASSERT_EQ(fObserver.Failures().size(), 1u);
	EXPECT_EQ(fObserver.Failures()[0].second, B_IO_ERROR);

	// While nothing is plugged in, the search pauses between passes (a second each) instead of
	// going round the list, and the vanished device is not read again.
	size_t passes = fObserver.Passes().size();
	ASSERT_EQ(second.Command("pause 1500"), "ok");
	ASSERT_EQ(second.Number("probes"), 0);
	EXPECT_LE(fObserver.Passes().size() - passes, 3u);
	EXPECT_EQ(fObserver.Failures().size(), 1u);
	EXPECT_EQ(fLooper->Events().size(), 4u);

	ASSERT_TRUE(device.PlugIn(second.Device()));
	ASSERT_TRUE(fLooper->WaitForCount(kMsgReceiverFound, 2));
	EXPECT_EQ(fObserver.FoundOnce(2), (std::vector<std::string>{device.Path(), device.Path()}));
	ASSERT_EQ(second.Command("key 0a 0b 0c 0d 0e 0f"), "ok");
	ASSERT_TRUE(fLooper->WaitForCount(kMsgKeyReleased, 2));
	std::vector<PostedEvent> keys = EventsOf(kMsgKeyPressed);
	ASSERT_EQ(keys.size(), 2u);
	EXPECT_EQ(keys[1].code, kCodeB);
	EXPECT_EQ(fObserver.Failures().size(), 1u);
}

TEST_F(LinkFixture, ReceiverGoneAndNotBack_StopsAsQuicklyAsDuringTheSearch)
{
	VirtualReceiverProcess receiver;
	PluggedDevice device;
	ASSERT_TRUE(device.PlugIn(receiver.Device()));
	StartLink(device.Path());
	ASSERT_TRUE(fLooper->WaitForCount(kMsgReceiverFound, 1));
	ASSERT_TRUE(device.PlugIn(""));
	ASSERT_EQ(receiver.Command("hangup"), "ok");
	ASSERT_TRUE(WaitUntil([&] { return fObserver.Passes().size() >= 1; }));
	// No key was down: nothing is released, and the loss is told.
	ASSERT_TRUE(fLooper->WaitForCount(kMsgReceiverLost, 1));
	std::vector<PostedEvent> events = fLooper->Events();
	ASSERT_EQ(events.size(), 2u);
	EXPECT_EQ(events[1].what, (uint32)kMsgReceiverLost);

	bigtime_t start = system_time();
	fLink.reset();
	EXPECT_LT(system_time() - start, 1000000);
}

TEST_F(LinkFixture, GarbageWhilePolled_PostsOnlyWholeCodesAndTheLinkGoesOn)
{
	VirtualReceiverProcess receiver;
	StartLink(receiver.Device());
	ASSERT_TRUE(fLooper->WaitForCount(kMsgReceiverFound, 1));
	// Thirteen bytes in one burst: two codes and one byte of a short read.
	ASSERT_EQ(receiver.Command("raw ff 00 ff 00 ff 00 49 52 4f 4b 0d 0a 99"), "ok");
	ASSERT_TRUE(fLooper->WaitForCount(kMsgKeyReleased, 1));
	EXPECT_EQ(fLooper->Count(kMsgKeyPressed), 2);

	ASSERT_EQ(receiver.Command("key 0a 0b 0c 0d 0e 0f"), "ok");
	ASSERT_TRUE(fLooper->WaitForCount(kMsgKeyReleased, 2));
	std::vector<PostedEvent> keys = EventsOf(kMsgKeyPressed);
	ASSERT_EQ(keys.size(), 3u);
	EXPECT_EQ(keys[2].code, kCodeB);
}

TEST_F(LinkFixture, LineRate_PressesAtRandomMomentsAllArriveWholeAndInOrder)
{
	VirtualReceiverProcess receiver;
	StartLink(receiver.Device());
	ASSERT_TRUE(fLooper->WaitForCount(kMsgReceiverFound, 1));
	// Each press its own code, the gaps spread over the 50 ms poll so that steps land at every
	// moment of a code on the line.
	std::mt19937 random(20240);
	std::uniform_int_distribution<int> gap(0, 60);
	const int kPresses = 100;
	std::vector<std::string> sent;
	for (int i = 0; i < kPresses; i++) {
		char command[48];
		snprintf(command, sizeof(command), "key 10 20 30 40 50 %02x", i);
		ASSERT_EQ(receiver.Command(command), "ok");
		sent.push_back(std::string("\x10\x20\x30\x40\x50", 5) + (char)i);
		ASSERT_EQ(receiver.Command("pause " + std::to_string(gap(random))), "ok");
	}
	ASSERT_TRUE(fLooper->WaitForCount(kMsgKeyPressed, kPresses))
		<< fLooper->Count(kMsgKeyPressed) << " of " << kPresses << " arrived";
	std::vector<std::string> received;
	for (const PostedEvent& event : EventsOf(kMsgKeyPressed))
		received.push_back(event.code);
	EXPECT_EQ(received, sent);
}

// Bytes of no whole code, then silence: the step waits its bound for the rest and drops them, so
// the next code is read from its own first byte.
class ShortBurstTest : public LinkFixture, public testing::WithParamInterface<const char*> {};

TEST_P(ShortBurstTest, FollowedBySilence_PostsNothing)
{
	VirtualReceiverProcess receiver;
	StartLink(receiver.Device());
	ASSERT_TRUE(fLooper->WaitForCount(kMsgReceiverFound, 1));
	ASSERT_EQ(receiver.Command(std::string("raw ") + GetParam()), "ok");
	// Longer than two polls and the wait for the rest of a code.
	ASSERT_EQ(receiver.Command("pause 150"), "ok");
	ASSERT_EQ(receiver.Command("key 0a 0b 0c 0d 0e 0f"), "ok");
	ASSERT_TRUE(fLooper->WaitForCount(kMsgKeyReleased, 1));
	std::vector<PostedEvent> keys = EventsOf(kMsgKeyPressed);
	ASSERT_EQ(keys.size(), 1u);
	EXPECT_EQ(keys[0].code, kCodeB);
}

INSTANTIATE_TEST_SUITE_P(Garbage, ShortBurstTest,
	testing::Values("ff", "ff 00", "ff 00 ff", "ff 00 ff 00", "ff 00 ff 00 ff"));

TEST_F(LinkFixture, ReadStep_CompletesACodeCaughtOnTheLine)
{
	VirtualReceiverProcess receiver;
	OpenStoppedLink(receiver.Device());
	std::thread press([&] { receiver.Command("key 01 02 03 04 05 06"); });
	// The step starts as the first byte arrives, 5 ms before the last.
	fLink->port.SetBlocking(true);
	fLink->port.SetTimeout(10000000);
	EXPECT_GE(fLink->port.WaitForInput(), 1);
	fLink->port.SetBlocking(false);
	fLink->Read();
	press.join();
	ASSERT_TRUE(fLooper->WaitForCount(kMsgKeyPressed, 1));
	std::vector<PostedEvent> keys = EventsOf(kMsgKeyPressed);
	ASSERT_EQ(keys.size(), 1u);
	EXPECT_EQ(keys[0].code, kCodeA);
	EXPECT_EQ(fLink->port.WaitForInput(), 0);
}

TEST_F(LinkFixture, StreamingDevice_CannotHoldTheWorkerFromStopping)
{
	VirtualReceiverProcess receiver({"--burst"});
	StartLink(receiver.Device());
	ASSERT_TRUE(fLooper->WaitForCount(kMsgReceiverFound, 1));
	// Codes as fast as the pseudo-terminal takes them, for as long as the test runs: one burst
	// is read within a few steps, and the link posts only a few of its codes per step.
	std::atomic<bool> flooding{true};
	std::thread flood([&] {
		while (flooding)
			receiver.Command("hold 01 02 03 04 05 06 1000 0");
	});
	ASSERT_TRUE(fLooper->WaitForCount(kMsgKeyPressed, 100));
	bigtime_t start = system_time();
	fLink.reset();
	EXPECT_LT(system_time() - start, 2000000);
	flooding = false;
	flood.join();
}

// The most codes a flood of `elapsed` may post: eight in any 50 ms, as for a kernel device or a
// daemon.
int FloodLimit(bigtime_t elapsed)
{
	return 8 * (1 + (int)(elapsed / 50000));
}

TEST_F(LinkFixture, ReadStep_AFloodOfWaitingCodes_IsHeldToTheLimitAndTheKeyStaysDown)
{
	VirtualReceiverProcess receiver({"--burst"});
	OpenStoppedLink(receiver.Device());
	const int sent = 40;
	std::string raw = "raw";
	for (int i = 0; i < sent; i++)
		raw += " 01 02 03 04 05 06";
	ASSERT_EQ(receiver.Command(raw), "ok");
	ASSERT_TRUE(WaitForBytes(6 * sent));
	bigtime_t before = system_time();
	fLink->Read();
	bigtime_t after = system_time();
	EXPECT_EQ(fLink->port.WaitForInput(), 0);
	ASSERT_TRUE(fLooper->WaitForCount(kMsgKeyPressed, 1));
	// Codes past the limit hold the key all the same: its deadline is from the last one.
	EXPECT_TRUE(SerPort::keyActive);
	EXPECT_GT(SerPort::releaseDeadline, before + 200000);
	EXPECT_LE(SerPort::releaseDeadline, after + 200000);
	SerPort::releaseDeadline = system_time() - 1;
	fLink->Read();
	ASSERT_TRUE(fLooper->WaitForCount(kMsgKeyReleased, 1));
	EXPECT_LE(fLooper->Count(kMsgKeyPressed), FloodLimit(after - before));
	EXPECT_EQ(fLooper->Count(kMsgKeyReleased), 1);
}

TEST_F(LinkFixture, FloodingReceiver_PostsNoMoreThanTheLimitThenOneRelease)
{
	VirtualReceiverProcess receiver({"--burst"});
	StartLink(receiver.Device());
	ASSERT_TRUE(fLooper->WaitForCount(kMsgReceiverFound, 1));
	const int sent = 2000;
	bigtime_t start = system_time();
	ASSERT_EQ(receiver.Command("hold 01 02 03 04 05 06 " + std::to_string(sent) + " 0"), "ok");
	ASSERT_TRUE(fLooper->WaitForCount(kMsgKeyReleased, 1));
	bigtime_t elapsed = system_time() - start;
	int keys = fLooper->Count(kMsgKeyPressed);
	EXPECT_GE(keys, 1);
	EXPECT_LE(keys, FloodLimit(elapsed));
	EXPECT_LT(keys, sent);
	EXPECT_EQ(fLooper->Events().back().what, (uint32)kMsgKeyReleased);
	EXPECT_EQ(fLooper->Count(kMsgKeyReleased), 1);
}

TEST_F(LinkFixture, DataLock_IsATryLockAndDeletionWakesAWaiter)
{
	VirtualReceiverProcess receiver;
	StartLink(receiver.Device());
	ASSERT_TRUE(fLooper->WaitForCount(kMsgReceiverFound, 1));
	ASSERT_TRUE(fLink->LockData());
	EXPECT_FALSE(fLink->LockDataButDontWait());

	std::atomic<int> waiterResult{-1};
	std::thread waiter([&] { waiterResult = fLink->LockData() ? 1 : 0; });
	ASSERT_TRUE(WaitUntil([&] {
		int32 count = 0;
		return get_sem_count(fLink->dataSem, &count) == B_OK && count < 0;
	}));
	fLink->StopRunning();
	waiter.join();
	EXPECT_EQ(waiterResult.load(), 0);
	EXPECT_FALSE(fLink->LockData());
	EXPECT_FALSE(fLink->LockDataButDontWait());
}

TEST_F(LinkFixture, ReadStep_DrainsWaitingCodesInArrivalOrder)
{
	VirtualReceiverProcess receiver;
	OpenStoppedLink(receiver.Device());
	ASSERT_EQ(receiver.Command("raw 01 02 03 04 05 06 0a 0b 0c 0d 0e 0f"), "ok");
	ASSERT_TRUE(WaitForBytes(12));
	bigtime_t before = system_time();
	fLink->Read();
	bigtime_t after = system_time();
	ASSERT_TRUE(fLooper->WaitForCount(kMsgKeyPressed, 2));
	std::vector<PostedEvent> keys = EventsOf(kMsgKeyPressed);
	ASSERT_EQ(keys.size(), 2u);
	EXPECT_EQ(keys[0].code, kCodeA);
	EXPECT_EQ(keys[1].code, kCodeB);
	EXPECT_TRUE(SerPort::keyActive);
	// One deadline, from the second code, on the monotonic clock.
	EXPECT_GT(SerPort::releaseDeadline, before + 200000);
	EXPECT_LE(SerPort::releaseDeadline, after + 200000);
}

TEST_F(LinkFixture, ReadStep_ShortReadsPostNothingAndAreDropped)
{
	VirtualReceiverProcess receiver;
	OpenStoppedLink(receiver.Device());
	const char* bursts[] = {"raw 01", "raw 01 02", "raw 01 02 03", "raw 01 02 03 04",
		"raw 01 02 03 04 05"};
	for (int i = 0; i < 5; i++) {
		ASSERT_EQ(receiver.Command(bursts[i]), "ok");
		ASSERT_TRUE(WaitForBytes(i + 1)) << bursts[i];
		fLink->Read();
		EXPECT_EQ(fLink->port.WaitForInput(), 0) << bursts[i];
	}
	// Seven bytes: one code; the seventh byte is a short read of its own and is dropped.
	ASSERT_EQ(receiver.Command("raw 0a 0b 0c 0d 0e 0f 10"), "ok");
	ASSERT_TRUE(WaitForBytes(7));
	fLink->Read();
	EXPECT_EQ(fLink->port.WaitForInput(), 0);
	ASSERT_TRUE(fLooper->WaitForCount(kMsgKeyPressed, 1));
	std::vector<PostedEvent> keys = EventsOf(kMsgKeyPressed);
	ASSERT_EQ(keys.size(), 1u);
	EXPECT_EQ(keys[0].code, kCodeB);
}

TEST_F(LinkFixture, ReadStep_ReleasesOnlyAfterTheMonotonicDeadline)
{
	VirtualReceiverProcess receiver;
	OpenStoppedLink(receiver.Device());
	// A deadline ten seconds ahead on the monotonic clock is far in the past on the wall clock:
	// a link that compared with the wall clock would release at once.
	SerPort::keyActive = true;
	SerPort::releaseDeadline = system_time() + 10000000;
	fLink->Read();
	EXPECT_TRUE(SerPort::keyActive);

	SerPort::releaseDeadline = system_time() - 1;
	fLink->Read();
	EXPECT_FALSE(SerPort::keyActive);
	ASSERT_TRUE(fLooper->WaitForCount(kMsgKeyReleased, 1));
	fLink->Read();
	EXPECT_EQ(fLooper->Count(kMsgKeyReleased), 1);
}

TEST_F(LinkFixture, ReadStep_DeadlineIsTwoHundredMillisecondsOnTheMonotonicClock)
{
	VirtualReceiverProcess receiver;
	OpenStoppedLink(receiver.Device());
	ASSERT_EQ(receiver.Command("key 01 02 03 04 05 06"), "ok");
	ASSERT_TRUE(WaitForBytes(6));
	fLink->Read();
	bigtime_t left = SerPort::releaseDeadline - system_time();
	EXPECT_GT(left, 0);
	EXPECT_LE(left, 200000);
}

TEST_F(LinkFixture, SendKeyPressedMsg_WithoutLooperDoesNothing)
{
	StartLink("", false);
	uchar code[6] = {1, 2, 3, 4, 5, 6};
	fLink->SendKeyPressedMsg(code);
	fLink->SendMsg(kMsgKeyReleased);
	fLink->SetLooper(fLooper);
	fLink->SendKeyPressedMsg(code);
	ASSERT_TRUE(fLooper->WaitForCount(kMsgKeyPressed, 1));
	EXPECT_EQ(fLooper->Events().size(), 1u);
	EXPECT_EQ(fLooper->Events()[0].code, kCodeA);
}

TEST(ReceiverDeviceList, TheVariablesEntries_WithADaemonsPathKeptWhole)
{
	const struct {
		const char* variable;
		std::vector<std::string> entries;
	} cases[] = {
		{"/dev/ttyUSB0:/dev/lirc0:lircd:/run/x/lircd",
			{"/dev/ttyUSB0", "/dev/lirc0", "lircd:/run/x/lircd"}},
		{"lircd::/dev/ttyS0", {"lircd:/dev/ttyS0"}},
		{"/dev/ttyS0::lircd", {"/dev/ttyS0", "lircd"}},
		{"evdev:/dev/input/by-id/usb-X-event-kbd:/dev/ttyS0:evdev:/tmp/event3",
			{"evdev:/dev/input/by-id/usb-X-event-kbd", "/dev/ttyS0", "evdev:/tmp/event3"}},
		{"", {}},
	};
	for (const auto& test : cases) {
		ScopedPortList list(test.variable);
		EXPECT_EQ(ReceiverDeviceList(), test.entries) << test.variable;
	}
}

TEST(ReceiverDeviceList, EachEntryIsTakenForItsKindOfReceiver)
{
	const struct {
		const char* entry;
		SourceKind kind;
	} cases[] = {
		{"/dev/lirc0", SourceKind::kKernelDevice},
		{"/tmp/test/lirc12", SourceKind::kKernelDevice},
		{"lirc3", SourceKind::kKernelDevice},
		{"/dev/lirc", SourceKind::kSerialPort},
		{"/dev/lirc0x", SourceKind::kSerialPort},
		{"/dev/lircd", SourceKind::kSerialPort},
		{"/dev/ttyUSB0", SourceKind::kSerialPort},
		{"lircd", SourceKind::kDaemonSocket},
		{"lircd:/run/lirc/other", SourceKind::kDaemonSocket},
		{"evdev:/dev/input/event3", SourceKind::kInputDevice},
		{"evdev:/dev/input/by-id/usb-X-event-kbd", SourceKind::kInputDevice},
		// Without its prefix, a path is taken for a serial port, whose open then fails.
		{"/dev/input/event3", SourceKind::kSerialPort},
	};
	for (const auto& test : cases)
		EXPECT_EQ(KindOfEntry(test.entry), test.kind) << test.entry;
	EXPECT_EQ(DaemonSocketPath("lircd"), "/run/lirc/lircd");
	EXPECT_EQ(DaemonSocketPath("lircd:/run/lirc/other"), "/run/lirc/other");
	EXPECT_EQ(InputDevicePath("evdev:/dev/input/event3"), "/dev/input/event3");
}
