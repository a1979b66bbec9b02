#include "VirtualReceiverProcess.h"
#include <ChildProcess.h>

#include <ReceiverCommand.h>
#include <SerialPort.h>

#include <TestSupport.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace tovaris_test;
using Kind = ReceiverCommand::Kind;

namespace {

struct ParseCase {
	const char* line;
	bool valid;
	Kind kind;
};

void PrintTo(const ParseCase& parse, std::ostream* stream)
{
	*stream << '"' << parse.line << '"';
}

class ReceiverCommandParse : public testing::TestWithParam<ParseCase> {};

} // namespace

TEST_P(ReceiverCommandParse, AcceptsCommandsAndRefusesSlips)
{
	ReceiverCommand command;
	std::string error;
	EXPECT_EQ(ParseReceiverCommand(GetParam().line, &command, &error), GetParam().valid);
	if (GetParam().valid)
		EXPECT_EQ(command.kind, GetParam().kind);
	else
		EXPECT_FALSE(error.empty());
}

INSTANTIATE_TEST_SUITE_P(Lines, ReceiverCommandParse,
	testing::Values(ParseCase{"", true, Kind::kNone}, ParseCase{"   ", true, Kind::kNone},
		ParseCase{"# a comment", true, Kind::kNone},
		ParseCase{"key 01 02 03 04 05 06", true, Kind::kKey},
		ParseCase{"key 0x1 A B c d FF", true, Kind::kKey},
		ParseCase{"  key\t01 02 03 04 05 06  ", true, Kind::kKey},
		ParseCase{"key 01 02 03 04 05", false, Kind::kNone},
		ParseCase{"key 01 02 03 04 05 06 07", false, Kind::kNone},
		ParseCase{"key 01 02 03 04 05 100", false, Kind::kNone},
		ParseCase{"key 01 02 03 04 05 zz", false, Kind::kNone},
		ParseCase{"hold 01 02 03 04 05 06 20 100", true, Kind::kHold},
		ParseCase{"hold 01 02 03 04 05 06 0 100", false, Kind::kNone},
		ParseCase{"hold 01 02 03 04 05 06 20", false, Kind::kNone},
		ParseCase{"hold 01 02 03 04 05 06 20 -5", false, Kind::kNone},
		ParseCase{"hold 01 02 03 04 05 06 99999999999 1", false, Kind::kNone},
		ParseCase{"raw 4f", true, Kind::kRaw}, ParseCase{"raw", false, Kind::kNone},
		ParseCase{"answer OKK", true, Kind::kAnswer}, ParseCase{"answer", false, Kind::kNone},
		ParseCase{"silent", true, Kind::kSilent}, ParseCase{"delay 400", true, Kind::kDelay},
		ParseCase{"delay", false, Kind::kNone}, ParseCase{"pause 10", true, Kind::kPause},
		ParseCase{"pause 999999999", false, Kind::kNone}, ParseCase{"probes", true, Kind::kProbes},
		ParseCase{"pending", true, Kind::kPending}, ParseCase{"hangup", true, Kind::kHangUp},
		ParseCase{"hangup now", false, Kind::kNone}, ParseCase{"quit", true, Kind::kQuit},
		ParseCase{"help", true, Kind::kHelp},
		ParseCase{"KEY 01 02 03 04 05 06", false, Kind::kNone},
		ParseCase{"launch", false, Kind::kNone}));

TEST(ReceiverCommand, KeyAndRaw_CarryTheirBytes)
{
	ReceiverCommand command;
	std::string error;
	ASSERT_TRUE(ParseReceiverCommand("key 0x0a ff 00 1 B c", &command, &error));
	EXPECT_EQ(command.bytes, (std::vector<uint8>{0x0a, 0xff, 0x00, 0x01, 0x0b, 0x0c}));
	ASSERT_TRUE(ParseReceiverCommand("hold 01 02 03 04 05 06 7 250", &command, &error));
	EXPECT_EQ(command.count, 7);
	EXPECT_EQ(command.milliseconds, 250);
	ASSERT_TRUE(ParseReceiverCommand("answer O", &command, &error));
	EXPECT_EQ(command.text, "O");
}

TEST(VirtualReceiver, AnswersOnlyTheProbeInOrder)
{
	VirtualReceiverProcess receiver;
	ASSERT_FALSE(receiver.Device().empty());
	BSerialPort port;
	ASSERT_GT(port.Open(receiver.Device().c_str()), 0);
	port.SetBlocking(false);
	// 'R' before 'I', and 'I' 'X' 'R', are no probe.
	ASSERT_EQ(port.Write("RIXR", 4), 4);
	ASSERT_EQ(port.Write("IR", 2), 2);
	EXPECT_EQ(ReadAll(port, 2), "OK");
	EXPECT_EQ(receiver.Number("probes"), 1);
	char buffer[8];
	EXPECT_EQ(port.Read(buffer, sizeof(buffer)), 0);
}

TEST(VirtualReceiver, AnswerDelayAndSilence_AreKeptForLaterProbes)
{
	VirtualReceiverProcess receiver;
	BSerialPort port;
	ASSERT_GT(port.Open(receiver.Device().c_str()), 0);
	port.SetBlocking(false);
	ASSERT_EQ(receiver.Command("answer KO"), "ok");
	ASSERT_EQ(port.Write("IR", 2), 2);
	EXPECT_EQ(ReadAll(port, 2), "KO");

	ASSERT_EQ(receiver.Command("delay 300"), "ok");
	ASSERT_EQ(receiver.Command("answer OK"), "ok");
	bigtime_t start = system_time();
	ASSERT_EQ(port.Write("IR", 2), 2);
	EXPECT_EQ(ReadAll(port, 2), "OK");
	EXPECT_GE(system_time() - start, 300000);

	ASSERT_EQ(receiver.Command("silent"), "ok");
	ASSERT_EQ(port.Write("IR", 2), 2);
	ASSERT_TRUE(WaitUntil([&] { return receiver.Number("probes") == 3; }));
	ASSERT_EQ(receiver.Command("pause 400"), "ok");
	char buffer[8];
	EXPECT_EQ(port.Read(buffer, sizeof(buffer)), 0);
}

TEST(VirtualReceiver, HoldRepeatsTheCodeAndAcknowledgesAfterTheLast)
{
	VirtualReceiverProcess receiver;
	BSerialPort port;
	ASSERT_GT(port.Open(receiver.Device().c_str()), 0);
	port.SetBlocking(false);
	bigtime_t start = system_time();
	ASSERT_EQ(receiver.Command("hold 01 02 03 04 05 06 4 50"), "ok");
	EXPECT_GE(system_time() - start, 150000);
	std::string code("\x01\x02\x03\x04\x05\x06", 6);
	EXPECT_EQ(ReadAll(port, 24), code + code + code + code);
}

struct PacingCase {
	const char* name;
	std::vector<std::string> arguments;
	// Whether the whole code is there as soon as its first byte is.
	bool wholeAtOnce;
};

class VirtualReceiverPacing : public testing::TestWithParam<PacingCase> {};

TEST_P(VirtualReceiverPacing, SendsTheCodeAtTheLineRateOrInOneWrite)
{
	VirtualReceiverProcess receiver(GetParam().arguments);
	BSerialPort port;
	ASSERT_GT(port.Open(receiver.Device().c_str()), 0);
	port.SetBlocking(true);
	port.SetTimeout(10000000);
	std::string reply;
	std::thread press([&] { reply = receiver.Command("key 01 02 03 04 05 06"); });
	char first[6];
	// A byte every 1.04 ms: the first read, as soon as a byte is there, cannot find all six.
	ssize_t length = port.Read(first, sizeof(first));
	port.SetBlocking(false);
	std::string bytes(first, std::max<ssize_t>(length, 0));
	press.join();
	EXPECT_EQ(reply, "ok");
	EXPECT_EQ(length == 6, GetParam().wholeAtOnce) << length << " bytes in the first read";
	bytes += ReadAll(port, 6 - bytes.size());
	EXPECT_EQ(bytes, "\x01\x02\x03\x04\x05\x06");
}

INSTANTIATE_TEST_SUITE_P(Modes, VirtualReceiverPacing,
	testing::Values(PacingCase{"LineRate", {}, false}, PacingCase{"Burst", {"--burst"}, true}),
	[](const testing::TestParamInfo<PacingCase>& info) { return std::string(info.param.name); });

TEST(VirtualReceiver, Pending_CountsWhatTheDeviceHasNotRead)
{
	VirtualReceiverProcess receiver;
	BSerialPort port;
	ASSERT_GT(port.Open(receiver.Device().c_str()), 0);
	port.SetBlocking(false);
	ASSERT_EQ(receiver.Command("raw 01 02 03"), "ok");
	EXPECT_EQ(receiver.Number("pending"), 3);
	EXPECT_EQ(ReadAll(port, 3), "\x01\x02\x03");
	EXPECT_EQ(receiver.Number("pending"), 0);
}

TEST(VirtualReceiver, HangUp_LeavesNoDeviceAndRefusesSending)
{
	VirtualReceiverProcess receiver;
	BSerialPort port;
	ASSERT_GT(port.Open(receiver.Device().c_str()), 0);
	ASSERT_EQ(receiver.Command("hangup"), "ok");
	EXPECT_EQ(receiver.Command("key 01 02 03 04 05 06").rfind("error: ", 0), 0u);
	port.Close();
	EXPECT_EQ(port.Open(receiver.Device().c_str()), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(receiver.Command("quit"), "ok");
}

TEST(VirtualReceiver, ErrorsAreAcknowledgedAndTheReceiverGoesOn)
{
	VirtualReceiverProcess receiver;
	EXPECT_EQ(receiver.Command("bogus").rfind("error: ", 0), 0u);
	EXPECT_EQ(receiver.Command("key 1 2"),
		"error: key takes six hexadecimal bytes, e.g. key 01 02 03 04 05 06");
	EXPECT_EQ(receiver.Command("key 01 02 03 04 05 06"), "ok");
}

TEST(VirtualReceiver, TimestampsAcknowledgeWritesWithTheMonotonicClock)
{
	VirtualReceiverProcess receiver({"--timestamps"});
	bigtime_t before = system_time();
	std::string reply = receiver.Command("key 01 02 03 04 05 06");
	bigtime_t after = system_time();
	ASSERT_EQ(reply.rfind("ok ", 0), 0u) << reply;
	bigtime_t written = strtoll(reply.c_str() + 3, nullptr, 10);
	EXPECT_GE(written, before);
	EXPECT_LE(written, after);
}

TEST(VirtualReceiver, EndOfInput_Quits)
{
	ChildProcess receiver({BinaryPath("tovaris-virtual-receiver")});
	std::string line;
	ASSERT_TRUE(receiver.ReadOutputLine(&line));
	EXPECT_EQ(line.rfind("/dev/", 0), 0u) << line;
	// Its standard input is /dev/null.
	EXPECT_EQ(receiver.WaitForExit(), 0);
}

TEST(VirtualReceiver, Help_ListsTheCommands)
{
	ChildProcess receiver({BinaryPath("tovaris-virtual-receiver"), "--help"});
	std::string text;
	for (std::string line; receiver.ReadOutputLine(&line);)
		text += line + "\n";
	EXPECT_EQ(receiver.WaitForExit(), 0);
	for (const char* command : {"key ", "hold ", "raw ", "answer ", "silent", "delay ", "pause ",
			 "probes", "pending", "hangup", "quit", "--burst"})
		EXPECT_NE(text.find(command), std::string::npos) << command;
}
