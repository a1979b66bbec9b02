// tovaris-dbus calling a small service of the test's own on a private session bus: what
// arrives of each argument, what comes back, and errors.
#include "BridgeTestSupport.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <functional>
#include <mutex>

using namespace tovaris_test;

namespace {

const char* kSignature = "application/x-vnd.Tovaris-DBus";
const char* kService = "org.example.TovarisTest";
const char* kPath = "/org/example/TovarisTest";
const char* kInterface = "org.example.TovarisTest";

// The arguments of a call as "type:value" words, a variant as "v:" and its contents.
std::string Render(sd_bus_message* message)
{
	std::string text;
	char type = 0;
	const char* contents = nullptr;
	while (sd_bus_message_peek_type(message, &type, &contents) > 0) {
		if (!text.empty())
			text += " ";
		if (type == 'v') {
			sd_bus_message_enter_container(message, 'v', contents);
			text += "v:" + Render(message);
			sd_bus_message_exit_container(message);
			continue;
		}
		union {
			uint8_t y;
			int b;
			int16_t n;
			uint16_t q;
			int32_t i;
			uint32_t u;
			int64_t x;
			uint64_t t;
			double d;
			const char* s;
		} value;
		if (sd_bus_message_read_basic(message, type, &value) <= 0)
			return text + "(unreadable)";
		char word[64];
		switch (type) {
			case 'y':
				snprintf(word, sizeof(word), "%u", value.y);
				break;
			case 'b':
				snprintf(word, sizeof(word), "%s", value.b ? "true" : "false");
				break;
			case 'n':
				snprintf(word, sizeof(word), "%d", value.n);
				break;
			case 'q':
				snprintf(word, sizeof(word), "%u", value.q);
				break;
			case 'i':
				snprintf(word, sizeof(word), "%" PRId32, value.i);
				break;
			case 'u':
				snprintf(word, sizeof(word), "%" PRIu32, value.u);
				break;
			case 'x':
				snprintf(word, sizeof(word), "%" PRId64, value.x);
				break;
			case 't':
				snprintf(word, sizeof(word), "%" PRIu64, value.t);
				break;
			case 'd':
				snprintf(word, sizeof(word), "%g", value.d);
				break;
			default:
				text += std::string(1, type) + ":" + value.s;
				continue;
		}
		text += std::string(1, type) + ":" + word;
	}
	return text;
}

struct Received {
	std::string interface;
	std::string member;
	std::string arguments;
};

class DBusBridgeTest : public testing::Test {
protected:
	void SetUp() override
	{
		ASSERT_TRUE(fBus.Started());
		fService = std::make_unique<BusService>(fBus, kService, kPath,
			[this](sd_bus_message* call) {
				Received received;
				received.interface = sd_bus_message_get_interface(call) ?: "";
				received.member = sd_bus_message_get_member(call);
				received.arguments = Render(call);
				{
					std::lock_guard<std::mutex> lock(fLock);
					fReceived.push_back(received);
				}
				// Never answered: the caller's time-out is all it gets.
				if (received.member == "Hang")
					return 1;
				if (received.member == "Fail")
					return sd_bus_reply_method_errorf(call, "org.example.Error.Refused",
						"refused on purpose");
				// Echo: the arguments come back as the reply.
				sd_bus_message* reply = nullptr;
				sd_bus_message_new_method_return(call, &reply);
				sd_bus_message_rewind(call, 1);
				sd_bus_message_copy(reply, call, 1);
				int result = sd_bus_send(nullptr, reply, nullptr);
				sd_bus_message_unref(reply);
				return result;
			});
		ASSERT_TRUE(fService->Ready());
		fBridge = StartBridge("tovaris-dbus", kSignature, Errors());
		ASSERT_NE(fBridge, nullptr) << ReadFile(Errors());
	}

	std::string Errors() const { return fRoster.Dir().File("bridge.errors"); }

	std::vector<Received> ReceivedCalls()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return fReceived;
	}

	static BMessage Call(const char* method, const std::function<void(BMessage&)>& arguments = {})
	{
		BMessage message('CALL');
		message.AddString("bus", "session");
		message.AddString("service", kService);
		message.AddString("path", kPath);
		message.AddString("interface", kInterface);
		message.AddString("method", method);
		if (arguments)
			arguments(message);
		return message;
	}

	RosterEnvironment fRoster;
	SessionBus fBus;
	std::mutex fLock;
	std::vector<Received> fReceived;
	std::unique_ptr<BusService> fService;
	std::unique_ptr<ChildProcess> fBridge;
};

} // namespace

TEST_F(DBusBridgeTest, ArgumentsOfEachTypeArriveInTheirOrder)
{
	struct Case {
		const char* label;
		std::function<void(BMessage&)> fields;
		const char* arrived;
	};
	const std::vector<Case> cases = {
		{"the configuration's types",
			[](BMessage& m) {
				m.AddBool("flag", true);
				m.AddString("text", "two words");
				m.AddInt8("byte", -5);
				m.AddInt16("short", -300);
				m.AddInt32("int", -70000);
			},
			"b:true s:two words y:251 n:-300 i:-70000"},
		{"two items of one field, in order",
			[](BMessage& m) {
				m.AddInt32("n", 1);
				m.AddInt32("n", 2);
				m.AddString("after", "x");
			},
			"i:1 i:2 s:x"},
		{"types given by a signature",
			[](BMessage& m) {
				m.AddInt32("uid", 7);
				m.AddInt32("big", 9);
				m.AddString("where", "/org/example");
				m.AddString("value", "in a variant");
				m.AddInt32("count", 1);
				m.AddString("signature", "utovd");
			},
			"u:7 t:9 o:/org/example v:s:in a variant d:1"},
		{"the wider types",
			[](BMessage& m) {
				m.AddInt64("long", -1);
				m.AddUInt32("word", 4000000000u);
				m.AddDouble("real", 0.5);
			},
			"x:-1 u:4000000000 d:0.5"},
		{"no arguments", {}, ""},
	};
	for (const Case& entry : cases) {
		SCOPED_TRACE(entry.label);
		size_t before = ReceivedCalls().size();
		BMessage message = Call("Echo", entry.fields);
		BMessage reply = Ask(kSignature, message);
		EXPECT_EQ(reply.what, (uint32)B_REPLY) << ErrorText(reply);
		std::vector<Received> calls = ReceivedCalls();
		ASSERT_EQ(calls.size(), before + 1);
		EXPECT_EQ(calls.back().interface, kInterface);
		EXPECT_EQ(calls.back().member, "Echo");
		EXPECT_EQ(calls.back().arguments, entry.arrived);
	}
	EXPECT_EQ(ReadFile(Errors()), "");
}

TEST_F(DBusBridgeTest, TheReplysFirstValueIsTheResult)
{
	BMessage text = Call("Echo", [](BMessage& m) {
		m.AddString("first", "hello");
		m.AddInt32("second", 2);
	});
	BMessage reply = Ask(kSignature, text);
	ASSERT_EQ(reply.what, (uint32)B_REPLY);
	const char* result = nullptr;
	EXPECT_EQ(reply.FindString("result", &result), B_OK);
	EXPECT_STREQ(result, "hello");
	std::string signature;
	EXPECT_EQ(reply.FindString("signature", &signature), B_OK);
	EXPECT_EQ(signature, "si");

	BMessage number = Call("Echo", [](BMessage& m) {
		m.AddInt32("value", 42);
		m.AddString("signature", "v");
	});
	reply = Ask(kSignature, number);
	int32 value = 0;
	EXPECT_EQ(reply.FindInt32("result", &value), B_OK) << "a variant's contents";
	EXPECT_EQ(value, 42);

	BMessage nothing = Call("Echo");
	reply = Ask(kSignature, nothing);
	EXPECT_EQ(reply.what, (uint32)B_REPLY);
	EXPECT_FALSE(reply.HasString("result"));
}

TEST_F(DBusBridgeTest, AnErrorReplyComesBackAsAnError)
{
	BMessage fail = Call("Fail", [](BMessage& m) { m.AddBool("why", false); });
	BMessage reply = Ask(kSignature, fail);
	EXPECT_EQ(reply.what, (uint32)B_ERROR);
	std::string expected =
		"Fail on org.example.TovarisTest: org.example.Error.Refused: refused on purpose";
	EXPECT_EQ(ErrorText(reply), expected);

	BMessage missing = Call("Echo");
	missing.ReplaceString("service", "org.example.Nobody");
	reply = Ask(kSignature, missing);
	EXPECT_EQ(reply.what, (uint32)B_ERROR);
	EXPECT_NE(ErrorText(reply).find("org.freedesktop.DBus.Error.ServiceUnknown"), std::string::npos)
		<< ErrorText(reply);

	std::vector<std::string> lines = ReadLines(Errors());
	ASSERT_EQ(lines.size(), 2u);
	EXPECT_EQ(lines[0], "tovaris-dbus: " + expected);
}

TEST_F(DBusBridgeTest, AMessageThatMakesNoCall_IsNotUnderstoodAndNothingIsCalled)
{
	struct Case {
		const char* label;
		BMessage message;
		const char* error;
	};
	BMessage noMethod('CALL');
	noMethod.AddString("service", kService);
	noMethod.AddString("path", kPath);
	BMessage otherBus = Call("Echo");
	otherBus.ReplaceString("bus", "starship");
	const std::vector<Case> cases = {
		{"no method", noMethod, "'CALL' needs the Strings \"service\", \"path\" and \"method\""},
		{"an unknown bus", otherBus, "no bus \"starship\" (session or system)"},
		{"a signature too short",
			Call("Echo",
				[](BMessage& m) {
					m.AddInt32("a", 1);
					m.AddInt32("b", 2);
					m.AddString("signature", "i");
				}),
			"the signature \"i\" should give one basic type (ybnqiuxtdsog, or v) for each of the 2 "
			"arguments"},
		{"a negative unsigned",
			Call("Echo",
				[](BMessage& m) {
					m.AddInt32("uid", -1);
					m.AddString("signature", "u");
				}),
			"argument 1 (\"uid\") does not fit 'u'"},
		{"a text as a number",
			Call("Echo",
				[](BMessage& m) {
					m.AddString("n", "12");
					m.AddString("signature", "i");
				}),
			"argument 1 (\"n\") is not an integer, as 'i' needs"},
		{"a bad object path",
			Call("Echo",
				[](BMessage& m) {
					m.AddString("p", "not a path");
					m.AddString("signature", "o");
				}),
			"argument 1 (\"p\") cannot be sent as 'o': Invalid argument"},
		{"another code", BMessage('PLAY'), "cannot handle the message 'PLAY'"},
	};
	for (const Case& entry : cases) {
		SCOPED_TRACE(entry.label);
		BMessage message(entry.message);
		BMessage reply = Ask(kSignature, message);
		EXPECT_EQ(reply.what, (uint32)B_MESSAGE_NOT_UNDERSTOOD);
		EXPECT_EQ(ErrorText(reply), entry.error);
	}
	EXPECT_TRUE(ReceivedCalls().empty());
}

// The shipped Desktop configuration's screen functions reach the screen saver's interface.
TEST_F(DBusBridgeTest, TheShippedDesktopConfigurationLocksThroughTheScreenSaver)
{
	std::mutex lock;
	std::vector<Received> calls;
	BusService screenSaver(fBus, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
		[&](sd_bus_message* call) {
			Received received;
			received.interface = sd_bus_message_get_interface(call) ?: "";
			received.member = sd_bus_message_get_member(call);
			received.arguments = Render(call);
			std::lock_guard<std::mutex> guard(lock);
			calls.push_back(received);
			return sd_bus_reply_method_return(call, "");
		});
	ASSERT_TRUE(screenSaver.Ready());
	std::string configuration = std::string(TOVARIS_SOURCE_DIR) + "/Configurations/Desktop.zepc";
	for (const char* function : {"Lock", "Screen saver"}) {
		ChildProcess run({BinaryPath("tovaris-config"), "run", configuration, "Screen", function},
			ProgramOptions(fRoster.Dir().File("run.errors")));
		EXPECT_EQ(run.WaitForExit(), 0) << ReadFile(fRoster.Dir().File("run.errors"));
	}
	ASSERT_TRUE(WaitUntil([&] {
		std::lock_guard<std::mutex> guard(lock);
		return calls.size() == 2;
	}));
	std::lock_guard<std::mutex> guard(lock);
	EXPECT_EQ(calls[0].interface, "org.freedesktop.ScreenSaver");
	EXPECT_EQ(calls[0].member, "Lock");
	EXPECT_EQ(calls[0].arguments, "");
	EXPECT_EQ(calls[1].member, "SetActive");
	EXPECT_EQ(calls[1].arguments, "b:true");
	EXPECT_EQ(ReadFile(Errors()), "");
}

// An item of another size than its type's is refused by name, and the bridge goes on serving.
TEST_F(DBusBridgeTest, AnItemShorterOrLongerThanItsType_IsRefusedByNameAndTheBridgeServesOn)
{
	struct Case {
		const char* label;
		type_code type;
		size_t size;
		const char* error;
	};
	const Case cases[] = {
		{"an empty Bool", B_BOOL_TYPE, 0, "argument 1 (\"flag\") has 0 bytes, not the 1 of a Bool"},
		{"an empty Int32", B_INT32_TYPE, 0,
			"argument 1 (\"flag\") has 0 bytes, not the 4 of an Int32"},
		{"an empty Int64", B_INT64_TYPE, 0,
			"argument 1 (\"flag\") has 0 bytes, not the 8 of an Int64"},
		{"a one-byte Int64", B_INT64_TYPE, 1,
			"argument 1 (\"flag\") has 1 bytes, not the 8 of an Int64"},
		{"a long Int16", B_INT16_TYPE, 3,
			"argument 1 (\"flag\") has 3 bytes, not the 2 of an Int16"},
		{"a long Double", B_DOUBLE_TYPE, 16,
			"argument 1 (\"flag\") has 16 bytes, not the 8 of a Double"},
	};
	const char bytes[16] = {1};
	for (const Case& entry : cases) {
		SCOPED_TRACE(entry.label);
		BMessage message = Call("Echo",
			[&](BMessage& m) { m.AddData("flag", entry.type, bytes, entry.size, false); });
		BMessage reply = Ask(kSignature, message);
		EXPECT_EQ(reply.what, (uint32)B_MESSAGE_NOT_UNDERSTOOD);
		EXPECT_EQ(ErrorText(reply), entry.error);
	}
	EXPECT_TRUE(ReceivedCalls().empty());
	BMessage echo = Call("Echo", [](BMessage& m) { m.AddInt64("n", 7); });
	EXPECT_EQ(Ask(kSignature, echo).what, (uint32)B_REPLY);
	fBridge->Signal(SIGTERM);
	EXPECT_EQ(fBridge->WaitForExit(), 0);
}

// A service that never answers holds nothing but its own call, which ends in its time-out.
TEST_F(DBusBridgeTest, AServiceThatNeverAnswers_HoldsNoOtherCall_AndItsCallTimesOut)
{
	ReplyLooper* handler = new ReplyLooper;
	BMessenger messenger(kSignature);
	BMessage hang = Call("Hang");
	ASSERT_EQ(messenger.SendMessage(&hang, handler), B_OK);
	ASSERT_TRUE(WaitUntil([&] { return ReceivedCalls().size() == 1; }));
	// Answered while the first waits.
	BMessage echo = Call("Echo", [](BMessage& m) { m.AddString("s", "meanwhile"); });
	BMessage reply;
	ASSERT_EQ(messenger.SendMessage(&echo, &reply, 1000000, 2000000), B_OK);
	EXPECT_EQ(reply.what, (uint32)B_REPLY);
	EXPECT_TRUE(handler->Replies().empty());
	std::vector<BMessage> replies = handler->WaitFor(1, std::chrono::seconds(10));
	ASSERT_EQ(replies.size(), 1u);
	EXPECT_EQ(replies[0].what, (uint32)B_ERROR);
	EXPECT_EQ(ErrorText(replies[0]),
		"Hang on org.example.TovarisTest: org.freedesktop.DBus.Error.NoReply: Method call timed "
		"out");
	handler->Lock();
	handler->Quit();
}
