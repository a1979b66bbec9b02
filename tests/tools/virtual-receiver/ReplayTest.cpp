// Recordings: their format, and their replay by the virtual receiver with the recorded timing.
#include <Recording.h>

#include <ChildProcess.h>
#include <TestSupport.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace tovaris_test;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Checks the text format of recordings and then their replay by a running virtual receiver. A
// recording holds one code per line, a time in seconds and six hexadecimal bytes; in memory the
// times are microseconds counted from the first code. The replay tests start the receiver as a
// child process with such a file, and the first line it prints is the device to open. The codes
// come only after the probe has been sent and answered, so the test has to write before it waits
// for them.
TEST(Recording, FormattedLinesReadBack)
{
	TempDir folder;
	const uint8 first[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
	const uint8 second[6] = {0xff, 0x00, 0x0a, 0xb0, 0x7f, 0x80};
	EXPECT_EQ(FormatRecordedCode(0, first), "0.000000 01 02 03 04 05 06\n");
	// The empty line and the note must be skipped, since two codes are expected. The time 12345678
	// is in microseconds, 12.345678 seconds in the file.
	std::string text = FormatRecordedCode(0, first) + "\n# a note\n"
		+ FormatRecordedCode(12345678, second);
	std::vector<RecordedCode> codes;
	std::string error;
	ASSERT_TRUE(ReadRecording(folder.Write("keys", text).c_str(), &codes, &error)) << error;
	ASSERT_EQ(codes.size(), 2u);
	EXPECT_EQ(codes[0].time, 0);
	EXPECT_EQ(codes[1].time, 12345678);
	EXPECT_EQ(codes[1].code, (std::array<uint8, 6>{0xff, 0x00, 0x0a, 0xb0, 0x7f, 0x80}));
}

TEST(Recording, TimesCountFromTheFirstCode)
{
	TempDir folder;
	std::vector<RecordedCode> codes;
	std::string error;
	// 5.5 becomes 0 and 5.75 becomes 0.25 seconds, or 250000 microseconds. Bytes written with a
	// single digit are accepted too.
	ASSERT_TRUE(ReadRecording(folder.Write("keys", "5.5 1 2 3 4 5 6\n5.75 1 2 3 4 5 6\n").c_str(),
		&codes, &error));
	ASSERT_EQ(codes.size(), 2u);
	EXPECT_EQ(codes[0].time, 0);
	EXPECT_EQ(codes[1].time, 250000);
}

TEST(Recording, SlipsAreRefusedWithTheirLine)
{
	TempDir folder;
	std::vector<RecordedCode> codes;
	std::string error;
	// In turn: a byte too few, a byte too many, a time that is no number, a negative time, a byte
	// above ff and a byte that is not hexadecimal.
	for (const char* wrong :
		{"0.1 01 02 03 04 05\n", "0.1 01 02 03 04 05 06 07\n", "x 01 02 03 04 05 06\n",
			"-1 01 02 03 04 05 06\n", "0.1 01 02 03 04 05 100\n", "0.1 01 02 03 04 05 zz\n"}) {
		EXPECT_FALSE(ReadRecording(folder.Write("keys", wrong).c_str(), &codes, &error)) << wrong;
		EXPECT_NE(error.find(":1:"), std::string::npos) << error;
	}
	EXPECT_FALSE(
		ReadRecording(folder.Write("keys", "1 01 02 03 04 05 06\n0.5 01 02 03 04 05 06\n").c_str(),
			&codes, &error));
	EXPECT_NE(error.find(":2: the time goes back"), std::string::npos) << error;
	EXPECT_FALSE(ReadRecording(folder.File("none").c_str(), &codes, &error));
}

TEST(VirtualReceiverReplay, SendsTheCodesAfterTheProbeWithTheirTiming_ThenEnds)
{
	TempDir folder;
	std::string recording = folder.Write("keys",
		"0.000000 01 02 03 04 05 06\n"
		"0.100000 01 02 03 04 05 06\n"
		"0.700000 0a 0b 0c 0d 0e 0f\n");
	ChildProcess receiver({BinaryPath("tovaris-virtual-receiver"), "--replay", recording});
	std::string device;
	ASSERT_TRUE(receiver.ReadOutputLine(&device));
	// O_NONBLOCK keeps a read from hanging the test, and O_NOCTTY keeps the device from becoming
	// the controlling terminal.
	int port = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
	ASSERT_GE(port, 0) << device;

	// Bytes as they come, each with when it came.
	std::string bytes;
	std::vector<steady_clock::time_point> times;
	// Waits until count bytes have arrived in total, not count more, which is why the second call
	// asks for 2 + 18. Each poll lasts at most 10 ms, and the whole wait gives up after 10
	// seconds.
	auto readUntil = [&](size_t count) {
		return WaitUntil(
			[&] {
				pollfd entry = {port, POLLIN, 0};
				if (poll(&entry, 1, 10) <= 0)
					return bytes.size() >= count;
				char buffer[64];
				ssize_t length = read(port, buffer, sizeof(buffer));
				// A failed read returns -1, so the loop does not run and the next poll tries
				// again.
				for (ssize_t i = 0; i < length; i++) {
					bytes += buffer[i];
					times.push_back(steady_clock::now());
				}
				return bytes.size() >= count;
			},
			std::chrono::seconds(10));
	};

	ASSERT_EQ(write(port, "IR", 2), 2);
	ASSERT_TRUE(readUntil(2));
	// The arrival of the K in "OK", from which the wait before the first code is measured.
	auto answered = times[1];
	ASSERT_TRUE(readUntil(2 + 18));
	close(port);
	EXPECT_EQ(bytes,
		std::string("OK\x01\x02\x03\x04\x05\x06\x01\x02\x03\x04\x05\x06"
					"\x0a\x0b\x0c\x0d\x0e\x0f",
			20));
	// Never early: the program throws away what comes in the 700 ms after its probe, and each
	// gap is about as long as recorded. A loaded machine can read the earlier code late, which
	// shortens the gap seen here, so the bounds allow for that but not for codes sent together.
	EXPECT_GE(times[2] - answered, milliseconds(700));
	// The codes start at indexes 2, 8 and 14, after the two answer bytes. The recorded gaps are
	// 100 ms and 600 ms, checked against 70 and 550.
	EXPECT_GE(times[8] - times[2], milliseconds(70));
	EXPECT_GE(times[14] - times[8], milliseconds(550));
	EXPECT_EQ(receiver.WaitForExit(), 0);
}

TEST(VirtualReceiverReplay, UnreadableRecording_IsRefused)
{
	TempDir folder;
	ChildRun run = RunToEnd(
		{BinaryPath("tovaris-virtual-receiver"), "--replay", folder.Write("keys", "0.0 01 02\n")});
	EXPECT_EQ(run.status, 2);
	EXPECT_NE(run.err.find("keys:1:"), std::string::npos) << run.err;
}
