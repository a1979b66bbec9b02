// Shared main of every test executable: GoogleTest plus a watchdog, so that a deadlock fails the
// run with the name of the stuck test instead of hanging it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<const testing::TestInfo*> sCurrentTest{nullptr};

class WatchdogListener : public testing::EmptyTestEventListener {
	void OnTestStart(const testing::TestInfo& info) override { sCurrentTest = &info; }
	void OnTestEnd(const testing::TestInfo&) override { sCurrentTest = nullptr; }
};

void StartWatchdog()
{
	const char* value = getenv("TOVARIS_TEST_WATCHDOG_SECONDS");
	int seconds = value != nullptr ? atoi(value) : 240;
	if (seconds <= 0)
		return;
	std::thread([seconds] {
		const testing::TestInfo* watched = nullptr;
		int elapsed = 0;
		for (;;) {
			sleep(1);
			const testing::TestInfo* current = sCurrentTest;
			if (current != watched) {
				watched = current;
				elapsed = 0;
				continue;
			}
			if (current != nullptr && ++elapsed >= seconds) {
				fprintf(stderr, "watchdog: %s.%s still running after %d s\n",
					current->test_suite_name(), current->name(), seconds);
				_exit(3);
			}
		}
	}).detach();
}

} // namespace

int main(int argc, char** argv)
{
	testing::InitGoogleTest(&argc, argv);
	testing::UnitTest::GetInstance()->listeners().Append(new WatchdogListener);
	StartWatchdog();
	return RUN_ALL_TESTS();
}
