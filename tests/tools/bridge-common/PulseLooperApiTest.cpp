// libpulse's main loop interface on a looper, driven as libpulse drives it: descriptors, timers
// on either clock and deferred events, each called on the looper's thread, and freed events
// never called again.
#include <PulseLooperApi.h>

#include <TestSupport.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <sys/time.h>
#include <unistd.h>

using tovaris_test::WaitUntil;

namespace {

constexpr uint32 kRun = 'RUN ';

// A looper that serves the interface, and runs work handed to it on its own thread.
class PulseLooper : public BLooper {
public:
	PulseLooper() : BLooper("pulse test"), fPulse(this) {}

	// Runs `work` on the looper's thread and waits for it.
	void Do(std::function<void(pa_mainloop_api*)> work)
	{
		std::atomic<bool> done{false};
		fWork = [&, work] {
			work(fPulse.Api());
			done = true;
		};
		PostMessage(kRun);
		ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
	}

	void MessageReceived(BMessage* message) override
	{
		if (message->what == kRun)
			fWork();
		else
			BLooper::MessageReceived(message);
	}

	PulseLooperApi fPulse;
	std::function<void()> fWork;
};

struct Counts {
	std::atomic<int> calls{0};
	std::atomic<int> destroyed{0};
	std::atomic<int> flags{0};
	std::atomic<bool> onLooperThread{true};
	thread_id looperThread = -1;
};

class PulseLooperApiTest : public testing::Test {
protected:
	void SetUp() override
	{
		fLooper = new PulseLooper;
		fLooper->Run();
		fCounts.looperThread = fLooper->Thread();
	}
	void TearDown() override
	{
		if (fLooper->Lock())
			fLooper->Quit();
	}

	PulseLooper* fLooper;
	Counts fCounts;
};

void Note(Counts* counts)
{
	counts->calls++;
	if (find_thread(nullptr) != counts->looperThread)
		counts->onLooperThread = false;
}

timeval Wall(bigtime_t fromNow)
{
	timeval tv;
	gettimeofday(&tv, nullptr);
	bigtime_t at = (bigtime_t)tv.tv_sec * 1000000 + tv.tv_usec + fromNow;
	return timeval{(time_t)(at / 1000000), (suseconds_t)(at % 1000000)};
}

// As libpulse stores a time on the monotonic clock: bit 30 of tv_usec set.
timeval Monotonic(bigtime_t fromNow)
{
	bigtime_t at = system_time() + fromNow;
	return timeval{(time_t)(at / 1000000), (suseconds_t)(at % 1000000) | (1 << 30)};
}

} // namespace

TEST_F(PulseLooperApiTest, ADescriptorThatBecomesReadableCallsItsEventUntilFreed)
{
	int pipeEnds[2];
	ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK), 0);
	pa_io_event* event = nullptr;
	fLooper->Do([&](pa_mainloop_api* api) {
		event = api->io_new(
			api, pipeEnds[0], PA_IO_EVENT_INPUT,
			[](pa_mainloop_api*, pa_io_event*, int fd, pa_io_event_flags_t flags, void* data) {
				char byte;
				while (read(fd, &byte, 1) == 1) {
				}
				((Counts*)data)->flags = flags;
				Note((Counts*)data);
			},
			&fCounts);
		api->io_set_destroy(event,
			[](pa_mainloop_api*, pa_io_event*, void* data) { ((Counts*)data)->destroyed++; });
	});
	ASSERT_EQ(write(pipeEnds[1], "x", 1), 1);
	EXPECT_TRUE(WaitUntil([&] { return fCounts.calls == 1; }));
	EXPECT_TRUE(fCounts.flags & PA_IO_EVENT_INPUT);
	EXPECT_TRUE(fCounts.onLooperThread);

	fLooper->Do([&](pa_mainloop_api* api) {
		api->io_free(event);
		EXPECT_EQ(fLooper->fPulse.CountIoEvents(), 0);
	});
	EXPECT_EQ(fCounts.destroyed, 1);
	ASSERT_EQ(write(pipeEnds[1], "y", 1), 1);
	// A round of the loop after the write: the freed event was not called in it.
	fLooper->Do([](pa_mainloop_api*) {});
	fLooper->Do([](pa_mainloop_api*) {});
	EXPECT_EQ(fCounts.calls, 1);
	close(pipeEnds[0]);
	close(pipeEnds[1]);
}

TEST_F(PulseLooperApiTest, TimersOnEitherClockFireOnceAndARestartFiresAgain)
{
	pa_time_event* wall = nullptr;
	pa_time_event* monotonic = nullptr;
	auto callback = [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
		Note((Counts*)data);
	};
	Counts second;
	second.looperThread = fCounts.looperThread;
	fLooper->Do([&](pa_mainloop_api* api) {
		timeval soon = Wall(20000);
		wall = api->time_new(api, &soon, callback, &fCounts);
		timeval alsoSoon = Monotonic(20000);
		monotonic = api->time_new(api, &alsoSoon, callback, &second);
	});
	EXPECT_TRUE(WaitUntil([&] { return fCounts.calls == 1 && second.calls == 1; }));
	EXPECT_TRUE(fCounts.onLooperThread);
	fLooper->Do([&](pa_mainloop_api* api) {
		// Fired timers are disarmed: nothing is due.
		EXPECT_EQ(fLooper->fPulse.NextTimedEvent(), B_INFINITE_TIMEOUT);
		timeval again = Monotonic(10000);
		api->time_restart(monotonic, &again);
	});
	EXPECT_TRUE(WaitUntil([&] { return second.calls == 2; }));
	EXPECT_EQ(fCounts.calls, 1);

	// A timer freed before it is due never fires.
	fLooper->Do([&](pa_mainloop_api* api) {
		timeval later = Monotonic(20000);
		api->time_restart(wall, &later);
		api->time_free(wall);
		EXPECT_EQ(fLooper->fPulse.CountTimeEvents(), 1);
		EXPECT_EQ(fLooper->fPulse.NextTimedEvent(), B_INFINITE_TIMEOUT);
	});
	EXPECT_EQ(fCounts.calls, 1);
}

TEST_F(PulseLooperApiTest, ADeferredEventRunsEveryRoundWhileEnabled)
{
	pa_defer_event* event = nullptr;
	struct Deferred {
		Counts* counts;
		pa_mainloop_api* api;
		pa_defer_event** event;
	} deferred{&fCounts, nullptr, &event};
	fLooper->Do([&](pa_mainloop_api* api) {
		deferred.api = api;
		event = api->defer_new(
			api,
			[](pa_mainloop_api*, pa_defer_event*, void* data) {
				auto* self = (Deferred*)data;
				Note(self->counts);
				// Three rounds, then it switches itself off, as libpulse's own do.
				if (self->counts->calls == 3)
					self->api->defer_enable(*self->event, 0);
			},
			&deferred);
	});
	EXPECT_TRUE(WaitUntil([&] { return fCounts.calls == 3; }));
	fLooper->Do([&](pa_mainloop_api* api) {
		EXPECT_EQ(fLooper->fPulse.NextTimedEvent(), B_INFINITE_TIMEOUT);
		api->defer_free(event);
	});
	EXPECT_EQ(fCounts.calls, 3);
	EXPECT_TRUE(fCounts.onLooperThread);
}
