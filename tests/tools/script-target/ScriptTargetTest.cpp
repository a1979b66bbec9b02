// tovaris-script-target: what it logs of every message, its replies, and its life.
#include "RosterFolder.h"
#include "RosterFrames.h"
#include "RosterTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

using namespace tovaris_test;
using nlohmann::json;

namespace {

// Starts the tovaris-script-target binary under a test signature, sends it messages through
// BMessenger or a raw socket, and compares the JSON lines in its log. Another process writes that
// log, so the tests poll it with WaitForLines while the target runs; once it has exited, a plain
// read is enough. They also check replies, exit statuses (0 after a requested quit, 1 for a failed
// registration, 2 for wrong usage) and that the socket folder is left empty.
const char* kSignature = "application/x-vnd.Tovaris-ScriptTargetTest";

class ScriptTarget : public testing::Test {
protected:
	std::string Log() const { return fEnvironment.Dir().File("target.log"); }

	RosterEnvironment fEnvironment;
};

} // namespace

TEST_F(ScriptTarget, UsageErrorsExitWithTwo)
{
	// In turn: no signature, --log without its file, an unknown option, and one argument too many.
	const std::vector<std::vector<std::string>> cases = {{}, {kSignature, "--log"},
		{kSignature, "--other", "x"}, {kSignature, "--log", "x", "y"}};
	for (const std::vector<std::string>& arguments : cases) {
		std::vector<std::string> command{BinaryPath("tovaris-script-target")};
		command.insert(command.end(), arguments.begin(), arguments.end());
		ChildProcess process(command, ProgramOptions(fEnvironment.Dir().File("errors")));
		EXPECT_EQ(process.WaitForExit(), 2) << arguments.size();
		EXPECT_NE(ReadFile(fEnvironment.Dir().File("errors")).find("Usage:"), std::string::npos);
	}
}

TEST_F(ScriptTarget, LogsEveryFieldAndTheSpecifiersInResolutionOrder)
{
	auto target = StartScriptTarget(kSignature, Log());
	ASSERT_NE(target, nullptr);
	BMessage message('ALL ');
	message.AddBool("bool", true);
	message.AddInt8("int8", -8);
	message.AddInt16("int16", -16);
	message.AddInt32("int32", -32);
	// A second value under the same name gets a log entry of its own, after the first, instead of
	// being joined into an array.
	message.AddInt32("int32", 33);
	message.AddInt64("int64", -64);
	// Above 2147483647, the largest int32, so a value logged as signed would come out negative.
	message.AddUInt32("uint32", 4000000000u);
	message.AddString("string", "text \"quoted\"");
	message.AddDouble("double", 0.5);
	const uint8 raw[] = {0x01, 0xab};
	message.AddData("raw", B_RAW_TYPE, raw, sizeof(raw));
	message.AddSpecifier("Direct");
	message.AddSpecifier("Indexed", (int32)4);
	message.AddSpecifier("Ranged", (int32)1, (int32)3);
	message.AddSpecifier("Named", "Main");
	BMessenger messenger(kSignature);
	ASSERT_EQ(messenger.SendMessage(&message, nullptr, B_INFINITE_TIMEOUT), B_OK);

	std::vector<std::string> lines = WaitForLines(Log(), 1);
	ASSERT_EQ(lines.size(), 1u);
	// 'ALL ' is 0x414C4C20, or 1095519264. The specifiers come out in the reverse of the order
	// they were added, because the last one added is resolved first. The double is logged as a
	// string, and the raw data under its type code with its bytes in hex: 0x01, 0xab becomes
	// "01ab".
	EXPECT_EQ(json::parse(lines[0]), json::parse(R"({"what": 1095519264, "fields": [
		{"name": "bool", "type": "bool", "value": true},
		{"name": "int8", "type": "int8", "value": -8},
		{"name": "int16", "type": "int16", "value": -16},
		{"name": "int32", "type": "int32", "value": -32},
		{"name": "int32", "type": "int32", "value": 33},
		{"name": "int64", "type": "int64", "value": -64},
		{"name": "uint32", "type": "uint32", "value": 4000000000},
		{"name": "string", "type": "string", "value": "text \"quoted\""},
		{"name": "double", "type": "double", "value": "0.5"},
		{"name": "raw", "type": "RAWT", "value": "01ab"}],
		"specifiers": [
		{"what": "name", "property": "Named", "name": "Main"},
		{"what": "range", "property": "Ranged", "index": 1, "range": 3},
		{"what": "index", "property": "Indexed", "index": 4},
		{"what": "direct", "property": "Direct"}]})"));
}

TEST_F(ScriptTarget, ItemsOfTheWrongSizeAreLoggedAsSuchAndTheTargetGoesOn)
{
	auto target = StartScriptTarget(kSignature, Log());
	ASSERT_NE(target, nullptr);
	struct Case {
		const char* name;
		type_code type;
		const char* typeName;
		// A std::string carries its length, so "" adds zero bytes and "abc" adds three without a
		// terminating null, which is what makes that last string invalid.
		std::string bytes;
	};
	const Case cases[] = {
		{"empty bool", B_BOOL_TYPE, "bool", ""},
		{"short int32", B_INT32_TYPE, "int32", "\x01"},
		{"long int8", B_INT8_TYPE, "int8", "ab"},
		{"short int64", B_INT64_TYPE, "int64", "1234567"},
		{"short double", B_DOUBLE_TYPE, "double", "1234"},
		{"short float", B_FLOAT_TYPE, "float", "12"},
		{"short uint16", B_UINT16_TYPE, "uint16", "1"},
		{"empty string", B_STRING_TYPE, "string", ""},
		{"unterminated string", B_STRING_TYPE, "string", "abc"},
	};
	// Built by hand as a hostile peer would: AddData takes any bytes under any type code.
	BMessage message('SHRT');
	json expected = json::array();
	for (const Case& c : cases) {
		ASSERT_EQ(message.AddData(c.name, c.type, c.bytes.data(), c.bytes.size()), B_OK) << c.name;
		// A bad item keeps its place, name and type in the log and has an error instead of a
		// value. For example, seven bytes under int64, which needs eight, give "bad size".
		expected.push_back({{"name", c.name}, {"type", c.typeName}, {"error", "bad size"}});
	}
	// A sound field after the bad ones shows that the rest of the message is still logged.
	message.AddInt32("good", 7);
	expected.push_back({{"name", "good"}, {"type", "int32"}, {"value", 7}});
	BMessenger messenger(kSignature);
	BMessage reply;
	ASSERT_EQ(messenger.SendMessage(&message, &reply, 5000000, 5000000), B_OK);
	EXPECT_EQ(reply.what, (uint32)B_REPLY);

	std::vector<std::string> lines = WaitForLines(Log(), 1);
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(json::parse(lines[0])["fields"], expected);
	// The same message once more: a second reply and a second log line show that the target
	// survived the first.
	EXPECT_EQ(messenger.SendMessage(&message, &reply, 5000000, 5000000), B_OK);
	EXPECT_EQ(WaitForLines(Log(), 2).size(), 2u);
}

TEST_F(ScriptTarget, AnswersASenderThatWaits)
{
	auto target = StartScriptTarget(kSignature, Log());
	ASSERT_NE(target, nullptr);
	BMessenger messenger(kSignature);
	BMessage message('PING'), reply;
	// The timeouts are in microseconds, five seconds each for sending and for the reply, so a
	// silent target fails the test instead of hanging it.
	ASSERT_EQ(messenger.SendMessage(&message, &reply, 5000000, 5000000), B_OK);
	EXPECT_EQ(reply.what, (uint32)B_REPLY);
}

TEST_F(ScriptTarget, PeerThatNeverReadsItsRepliesCannotStopItServingOthers)
{
	auto target = StartScriptTarget(kSignature, Log());
	ASSERT_NE(target, nullptr);
	std::string path;
	ASSERT_EQ(BPrivate::roster_socket_path(kSignature, &path), B_OK);
	int bad = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	ASSERT_GE(bad, 0);
	int small = 4096;
	setsockopt(bad, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
	sockaddr_un address{};
	address.sun_family = AF_UNIX;
	// The address was zeroed and the copy stops one byte short of the array, so the path stays
	// null-terminated.
	strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
	ASSERT_EQ(connect(bad, (const sockaddr*)&address, sizeof(address)), 0);
	// Far more requests than the replies its socket can hold.
	const int kRequests = 3000;
	std::vector<char> frames;
	BMessage request('PING');
	// The frames are numbered from 1 to 3000 and gathered in one buffer, each asking for a reply
	// that this test leaves unread.
	for (int i = 0; i < kRequests; i++)
		ASSERT_EQ(BPrivate::append_frame(&frames, request, BPrivate::kFrameWantsReply, i + 1),
			B_OK);
	size_t written = 0;
	BPrivate::write_until(bad, frames.data(), frames.size(), system_time() + 5000000, &written);
	// The whole buffer must go out before the deadline although no reply is being read.
	EXPECT_EQ(written, frames.size());

	BMessenger messenger(kSignature);
	BMessage message('NEXT'), reply;
	EXPECT_EQ(messenger.SendMessage(&message, &reply, 5000000, 5000000), B_OK);
	// All 3000 requests and the one NEXT message must be logged, 3001 lines, so unread replies
	// cost no message.
	EXPECT_EQ(WaitForLines(Log(), kRequests + 1).size(), (size_t)kRequests + 1);
	// Once it has left its replies unread long enough, it is dropped: looked at without reading,
	// since reading is what it must not do.
	EXPECT_TRUE(WaitUntil(
		[&] {
			// No events are asked for, so waiting replies do not make poll return; POLLHUP is
			// reported even when not requested.
			pollfd descriptor{bad, 0, 0};
			return poll(&descriptor, 1, 0) == 1 && (descriptor.revents & POLLHUP) != 0;
		},
		std::chrono::seconds(15)));
	close(bad);
	// Dropping the one peer must leave the target able to answer others.
	EXPECT_EQ(messenger.SendMessage(&message, &reply, 5000000, 5000000), B_OK);
}

TEST_F(ScriptTarget, QuitsOnSignalOrRequestAndTakesItsSocketAlong)
{
	std::string folder = fEnvironment.Run() + "/tovaris";
	for (bool bySignal : {true, false}) {
		auto target = StartScriptTarget(kSignature, Log());
		ASSERT_NE(target, nullptr);
		if (bySignal)
			kill(target->Pid(), SIGTERM);
		else {
			BMessenger messenger(kSignature);
			messenger.SendMessage(B_QUIT_REQUESTED);
		}
		EXPECT_EQ(target->WaitForExit(), 0) << bySignal;
		EXPECT_FALSE(be_roster->IsRunning(kSignature));
		// The quit request itself is not logged as a message. The target has exited by now, so no
		// wait is needed.
		EXPECT_EQ(ReadLines(Log()).size(), 0u);
		// The folder itself has to remain, since is_empty throws when the path does not exist; a
		// socket file left behind fails the check.
		EXPECT_TRUE(std::filesystem::is_empty(folder)) << bySignal;
	}
}

TEST_F(ScriptTarget, ASignatureThatIsTakenFailsToRegister)
{
	auto first = StartScriptTarget(kSignature, Log());
	ASSERT_NE(first, nullptr);
	std::string errors = fEnvironment.Dir().File("errors");
	ChildProcess second({BinaryPath("tovaris-script-target"), kSignature}, ProgramOptions(errors));
	// The command line is valid without --log, so the status is 1 for the failed registration and
	// not 2 for wrong usage.
	EXPECT_EQ(second.WaitForExit(), 1);
	EXPECT_NE(ReadFile(errors).find("cannot register"), std::string::npos) << ReadFile(errors);
	// The failed second program must not take the first one's registration with it when it exits.
	EXPECT_TRUE(be_roster->IsRunning(kSignature));
}
