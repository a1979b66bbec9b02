// The portal client on its own, driven from the test's thread on a private bus with the
// portal's stand-in: what it asks again and when, and which restore token it offers.
#include "FakePortal.h"

#include <PortalKeys.h>
#include <SessionBus.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace tovaris_test;
using namespace keys_test;

namespace {

constexpr bigtime_t kRetryDelay = 300000;
constexpr bigtime_t kCallTimeout = 5000000;

struct Outcome {
	status_t status;
	std::string error;
};

class PortalKeysTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fBus.Started());
		fConnection = fBus.Connect();
		ASSERT_NE(fConnection, nullptr);
	}
	void TearDown() override
	{
		fPortal.reset();
		if (fConnection != nullptr)
			sd_bus_flush_close_unref(fConnection);
	}

	// Serves the connection until `done` holds, or 10 s have passed.
	bool Serve(const std::function<bool()>& done)
	{
		bigtime_t deadline = system_time() + 10000000;
		while (!done()) {
			if (system_time() >= deadline)
				return false;
			if (sd_bus_process(fConnection, nullptr) > 0)
				continue;
			sd_bus_wait(fConnection, 100000);
		}
		return true;
	}

	bool Open(bigtime_t retryDelay = kRetryDelay)
	{
		fPortal = std::make_unique<PortalKeys>(fConnection, fState.File("keys-token"), retryDelay,
			kCallTimeout);
		std::optional<bool> available;
		fPortal->Probe([&](bool there, const std::string&) { available = there; });
		return Serve([&] { return available.has_value(); }) && *available;
	}

	Outcome Send(const KeyChord& chord)
	{
		// Shared with the callback, which may still be called after a wait that gave up.
		auto outcome = std::make_shared<std::optional<Outcome>>();
		fPortal->Send({chord}, [outcome](status_t status, const std::string& error) {
			*outcome = Outcome{status, error};
		});
		if (!Serve([&] { return outcome->has_value(); }))
			return Outcome{B_TIMED_OUT, "no answer"};
		return **outcome;
	}

	SessionBus fBus;
	TempDir fState;
	sd_bus* fConnection = nullptr;
	std::unique_ptr<PortalKeys> fPortal;
};

} // namespace

TEST_F(PortalKeysTest, ARefusalIsAnsweredAtOnceUntilTheRetryDelayHasPassed)
{
	FakePortal portal({"--refuse"});
	ASSERT_TRUE(portal.Ready());
	// A delay no run of the test outlasts, so that the key after the refusal surely falls in it.
	ASSERT_TRUE(Open(60000000));
	Outcome first = Send({XKB_KEY_Return});
	EXPECT_EQ(first.status, B_ERROR);
	EXPECT_EQ(first.error, PortalKeys::kRefused);
	// The session the dialog was for is given back, with no answer awaited.
	for (const char* call :
		{"CreateSession", "SelectDevices persist_mode=2 types=1", "Start refused", "Close"})
		EXPECT_EQ(portal.Next(), call);

	// Refused without a call while the delay runs.
	Outcome soon = Send({XKB_KEY_Return});
	EXPECT_EQ(soon.status, B_ERROR);
	EXPECT_EQ(soon.error, PortalKeys::kRefused);
	EXPECT_EQ(portal.Recorded(), std::vector<std::string>{});
}

TEST_F(PortalKeysTest, ARefusalIsAskedAgainOnceTheRetryDelayHasPassed)
{
	FakePortal portal({"--refuse"});
	ASSERT_TRUE(portal.Ready());
	ASSERT_TRUE(Open());
	EXPECT_EQ(Send({XKB_KEY_Return}).error, PortalKeys::kRefused);
	for (const char* call :
		{"CreateSession", "SelectDevices persist_mode=2 types=1", "Start refused", "Close"})
		ASSERT_EQ(portal.Next(), call);
	bigtime_t refusedAfter = system_time();
	ASSERT_TRUE(Serve([&] { return system_time() >= refusedAfter + kRetryDelay; }));
	Outcome later = Send({XKB_KEY_Return});
	EXPECT_EQ(later.error, PortalKeys::kRefused);
	std::vector<std::string> recorded = portal.Recorded();
	ASSERT_FALSE(recorded.empty());
	EXPECT_EQ(recorded[0], "CreateSession");
}

TEST_F(PortalKeysTest, ASessionTheDesktopEndsIsOpenedAgainForTheNextKey)
{
	FakePortal portal({"--close-after", "2"});
	ASSERT_TRUE(portal.Ready());
	ASSERT_TRUE(Open());
	EXPECT_EQ(Send({XKB_KEY_a}).status, B_OK);
	std::vector<std::string> recorded = portal.Recorded();
	ASSERT_EQ(recorded.size(), 6u);
	EXPECT_EQ(recorded.back(), "Closed");
	// The Closed signal is handled before the next key is taken.
	ASSERT_TRUE(Serve([&] { return !fPortal->HasSession(); }));
	EXPECT_EQ(Send({XKB_KEY_b}).status, B_OK);
	EXPECT_EQ(portal.Recorded(),
		(std::vector<std::string>{"CreateSession", "SelectDevices persist_mode=2 types=1", "Start",
			"keysym 62 1", "keysym 62 0"}));
}

TEST_F(PortalKeysTest, OnlyAPrintableTokenIsOffered)
{
	struct Case {
		const char* stored;
		const char* selectLine;
	};
	const Case cases[] = {
		{"abc-123\n", "SelectDevices persist_mode=2 restore_token=abc-123 types=1"},
		{"two words\n", "SelectDevices persist_mode=2 types=1"},
		{"\x01\x02\n", "SelectDevices persist_mode=2 types=1"},
		{"", "SelectDevices persist_mode=2 types=1"},
	};
	for (const Case& item : cases) {
		SCOPED_TRACE(item.stored);
		fState.Write("keys-token", item.stored);
		FakePortal portal;
		ASSERT_TRUE(portal.Ready());
		ASSERT_TRUE(Open());
		EXPECT_EQ(Send({XKB_KEY_a}).status, B_OK);
		std::vector<std::string> recorded = portal.Recorded();
		ASSERT_GE(recorded.size(), 2u);
		EXPECT_EQ(recorded[1], item.selectLine);
		fPortal.reset();
	}
}

TEST_F(PortalKeysTest, AFifoInPlaceOfTheTokenIsNeitherWaitedOnNorRead)
{
	std::string path = fState.File("keys-token");
	ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
	// Held open with a token waiting in it: read as a file, it would be offered.
	int fifo = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
	ASSERT_GE(fifo, 0);
	ASSERT_EQ(write(fifo, "abc-123\n", 8), 8);
	FakePortal portal;
	ASSERT_TRUE(portal.Ready());
	ASSERT_TRUE(Open());
	EXPECT_EQ(Send({XKB_KEY_a}).status, B_OK);
	std::vector<std::string> recorded = portal.Recorded();
	ASSERT_GE(recorded.size(), 2u);
	EXPECT_EQ(recorded[1], "SelectDevices persist_mode=2 types=1");
	fPortal.reset();
	close(fifo);
}

TEST_F(PortalKeysTest, NoPortalOnTheBusIsSaidAtTheProbe)
{
	fPortal = std::make_unique<PortalKeys>(fConnection, "", kRetryDelay, kCallTimeout);
	std::optional<std::string> why;
	fPortal->Probe([&](bool there, const std::string& reason) {
		EXPECT_FALSE(there);
		why = reason;
	});
	ASSERT_TRUE(Serve([&] { return why.has_value(); }));
	EXPECT_EQ(why->rfind("no RemoteDesktop portal: ", 0), 0u) << *why;
}

TEST_F(PortalKeysTest, KeysWaitingForTheDialogAreBoundedAndTheRestGoInOrder)
{
	FakePortal portal;
	ASSERT_TRUE(portal.Ready());
	ASSERT_TRUE(Open());
	// A held key's repeats, all come before the desktop has answered.
	std::vector<Outcome> outcomes;
	for (int i = 0; i < 20; i++) {
		fPortal->Send({{XKB_KEY_Down}}, [&](status_t status, const std::string& error) {
			outcomes.push_back(Outcome{status, error});
		});
	}
	ASSERT_TRUE(Serve([&] { return outcomes.size() == 20; })) << outcomes.size();
	int pressed = 0;
	for (const Outcome& outcome : outcomes) {
		if (outcome.status == B_OK)
			pressed++;
		else
			EXPECT_EQ(outcome.error, "the desktop has not allowed key presses yet");
	}
	EXPECT_EQ(pressed, 16);
	std::vector<std::string> recorded = portal.Recorded();
	ASSERT_EQ(recorded.size(), 3u + 2 * 16);
	EXPECT_EQ(recorded[3], "keysym ff54 1");
	EXPECT_EQ(recorded[4], "keysym ff54 0");
}

TEST_F(PortalKeysTest, APortalThatGoesAwayWhileItsDialogIsOpen_AnswersTheKeysThatWaited)
{
	auto held = std::make_unique<FakePortal>(std::vector<std::string>{"--hold"});
	ASSERT_TRUE(held->Ready());
	ASSERT_TRUE(Open());
	// Shared with the hook, which the client may still call as the fixture ends it.
	auto answer = std::make_shared<std::optional<Outcome>>();
	std::optional<Outcome>& outcome = *answer;
	fPortal->Send({{XKB_KEY_Return}}, [answer](status_t status, const std::string& error) {
		*answer = Outcome{status, error};
	});
	std::vector<std::string> recorded;
	ASSERT_TRUE(Serve([&] {
		for (const std::string& line : held->Recorded())
			recorded.push_back(line);
		return !recorded.empty() && recorded.back().rfind("Start held", 0) == 0;
	}));
	EXPECT_FALSE(outcome.has_value()) << "answered before the desktop did";

	// The portal dies with its dialog open: no answer will ever come from it.
	held.reset();
	ASSERT_TRUE(Serve([&] { return outcome.has_value(); }));
	EXPECT_EQ(outcome->status, B_ERROR);
	EXPECT_EQ(outcome->error, "the desktop's RemoteDesktop portal went away");

	// The desktop's next portal is asked for the key after the delay.
	FakePortal next;
	ASSERT_TRUE(next.Ready());
	bigtime_t failedAt = system_time();
	ASSERT_TRUE(Serve([&] { return system_time() >= failedAt + kRetryDelay; }));
	EXPECT_EQ(Send({XKB_KEY_a}).status, B_OK);
	std::vector<std::string> calls = next.Recorded();
	ASSERT_FALSE(calls.empty());
	EXPECT_EQ(calls[0], "CreateSession");
}

TEST_F(PortalKeysTest, ASessionTheDesktopEndsBeforeItStarted_IsARefusal)
{
	FakePortal portal({"--close-at-start"});
	ASSERT_TRUE(portal.Ready());
	ASSERT_TRUE(Open());
	Outcome outcome = Send({XKB_KEY_Return});
	EXPECT_EQ(outcome.status, B_ERROR);
	EXPECT_EQ(outcome.error, PortalKeys::kRefused);
	EXPECT_FALSE(fPortal->HasSession());
}
