#include "VirtualReceiverProcess.h"

#include <SerialPort.h>

#include <TestSupport.h>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <pthread.h>
#include <thread>

using tovaris_test::VirtualReceiverProcess;
using tovaris_test::WaitUntil;

namespace {

std::atomic<int> sSignals{0};

void CountSignal(int)
{
	sSignals++;
}

} // namespace

TEST(SerialPortSignals, BlockingReadInterruptedBySignals_GoesOnWaitingForData)
{
	// Both bytes in one write, so that one read can take them.
	VirtualReceiverProcess receiver({"--burst"});
	BSerialPort port;
	ASSERT_GT(port.Open(receiver.Device().c_str()), 0);
	port.SetBlocking(true);
	port.SetTimeout(30000000);

	// No SA_RESTART: every signal interrupts the wait with EINTR.
	struct sigaction action = {};
	action.sa_handler = CountSignal;
	sigemptyset(&action.sa_mask);
	struct sigaction previous;
	ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);

	std::atomic<bool> started{false};
	std::atomic<ssize_t> result{-12345};
	char buffer[16];
	std::thread reader([&] {
		started = true;
		result = port.Read(buffer, sizeof(buffer));
	});
	pthread_t handle = reader.native_handle();
	bool hasStarted = WaitUntil([&] { return started.load(); });
	// Signals until five have been handled, sent again while one is on its way (a sanitizer may
	// hold a signal back until the thread next enters a system call).
	bool interrupted = hasStarted
		&& WaitUntil(
			[&] {
				if (sSignals.load() >= 5)
					return true;
				pthread_kill(handle, SIGUSR1);
				return false;
			},
			std::chrono::seconds(60));
	ssize_t beforeData = result.load();
	// The data ends the read whatever happened above, so the thread can always be joined.
	std::string reply = receiver.Command("raw 4f 4b");
	reader.join();
	EXPECT_TRUE(interrupted);
	EXPECT_EQ(beforeData, -12345) << "the read ended on a signal";
	EXPECT_EQ(reply, "ok");
	EXPECT_EQ(result.load(), 2);
	EXPECT_EQ(std::string(buffer, 2), "OK");
	sigaction(SIGUSR1, &previous, nullptr);
}
