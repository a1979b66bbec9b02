#include <KeyDispatch.h>

#include <MessageCodes.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const uchar kKeyA[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
const uchar kKeyB[6] = {0x0a, 0x0b, 0x0c, 0xfd, 0xfe, 0xff};

const uchar* KeyNamed(char name)
{
	return name == 'A' ? kKeyA : kKeyB;
}

FunctionNode* NewFunction(const char* title, bool repeat)
{
	FunctionNode* function = new FunctionNode;
	function->SetTitle(title);
	function->kind = FunctionNode::kExecute;
	function->repeat = repeat ? 1 : 0;
	return function;
}

BMessage KeyMessage(const uchar* code)
{
	BMessage message(kMsgKeyPressed);
	message.AddData("FingerPrint", B_STRING_TYPE, code, 6, true, 1);
	return message;
}

struct Binding {
	char key;
	const char* title;
	bool repeat;
	bool autoLaunch;
};

// A binding table with its last-key memory, dispatching to a recorder of the calls.
class Dispatcher {
public:
	explicit Dispatcher(const std::vector<Binding>& table)
	{
		for (const Binding& entry : table) {
			ConnectionNode* binding = new ConnectionNode;
			FunctionNode* function = NewFunction(entry.title, entry.repeat);
			binding->CopyFN(function);
			delete function;
			memcpy(binding->fingerPrint, KeyNamed(entry.key), 6);
			binding->autoLaunch = entry.autoLaunch;
			bindings.AddTail(binding);
		}
	}

	std::string Press(const uchar* code, bool teachMode = false)
	{
		BMessage message = KeyMessage(code);
		return dispatch::KeyPressed(bindings, lastKey, &message, teachMode,
			[this](const FunctionNode* function, bool autoLaunch) {
				calls.push_back(std::string(function->title) + (autoLaunch ? "+launch" : ""));
			});
	}

	// Keys as letters, "-" for a release (952).
	void Run(const std::string& events)
	{
		for (char event : events) {
			if (event == '-')
				dispatch::RememberLastKey(lastKey, nullptr);
			else
				Press(KeyNamed(event));
		}
	}

	KvList<ConnectionNode> bindings;
	dispatch::LastKey lastKey = {};
	std::vector<std::string> calls;
};

struct Sequence {
	const char* name;
	std::vector<Binding> table;
	const char* events;
	std::vector<std::string> calls;
};

void PrintTo(const Sequence& sequence, std::ostream* stream)
{
	*stream << sequence.events;
}

class KeySequenceTest : public testing::TestWithParam<Sequence> {};

TEST_P(KeySequenceTest, RunsTheBoundFunctionsInOrder)
{
	Dispatcher dispatcher(GetParam().table);
	dispatcher.Run(GetParam().events);
	EXPECT_EQ(dispatcher.calls, GetParam().calls);
}

const Binding kOnce{'A', "once", false, false};
const Binding kRepeat{'A', "repeat", true, false};

INSTANTIATE_TEST_SUITE_P(Sequences, KeySequenceTest,
	testing::Values(
		// A key held for ten codes: once for the press, on every code when it repeats.
		Sequence{"HeldKeyRunsOnceWithoutRepeat", {kOnce}, "AAAAAAAAAA-", {"once"}},
		Sequence{"HeldKeyRunsOnEveryCodeWithRepeat", {kRepeat}, "AAAA-",
			{"repeat", "repeat", "repeat", "repeat"}},
		Sequence{"PressedReleasedAndPressedAgainRunsTwice", {kOnce}, "AA-A-", {"once", "once"}},
		// Another key between two codes of A counts as a new press of A.
		Sequence{"OtherKeyBetweenEndsTheHold", {kOnce, {'B', "b", false, false}}, "ABA",
			{"once", "b", "once"}},
		// Two bindings on one key run in the order they were added, each by its own rule.
		Sequence{"TwoBindingsOnOneKeyInTableOrder",
			{{'A', "first", false, true}, {'B', "other", false, false}, kRepeat}, "AA",
			{"first+launch", "repeat", "repeat"}},
		Sequence{"UnboundKeyRunsNothing", {kOnce}, "BB-B", {}},
		Sequence{"EmptyTableRunsNothing", {}, "AA-A", {}}),
	[](const testing::TestParamInfo<Sequence>& info) { return std::string(info.param.name); });

TEST(KeyDispatch, NormalMode_ShowsTheCodeAndRemembersIt)
{
	Dispatcher dispatcher({});
	EXPECT_EQ(dispatcher.Press(kKeyB), "Key <0a,0b,0c,fd,fe,ff>");
	EXPECT_TRUE(dispatch::IsLastKey(dispatcher.lastKey, kKeyB));
	EXPECT_FALSE(dispatch::IsLastKey(dispatcher.lastKey, kKeyA));
	dispatch::RememberLastKey(dispatcher.lastKey, nullptr);
	const uchar zero[6] = {};
	EXPECT_TRUE(dispatch::IsLastKey(dispatcher.lastKey, zero));
}

TEST(KeyDispatch, TeachMode_RunsNothingShowsNothingAndKeepsTheLastKey)
{
	Dispatcher dispatcher({kOnce});
	dispatcher.Press(kKeyB);
	EXPECT_EQ(dispatcher.Press(kKeyA, true), "");
	EXPECT_TRUE(dispatcher.calls.empty());
	EXPECT_TRUE(dispatch::IsLastKey(dispatcher.lastKey, kKeyB));
}

TEST(KeyDispatch, EventWithoutAWholeFingerPrint_IsIgnored)
{
	Dispatcher dispatcher({kOnce});
	dispatcher.Press(kKeyB);
	BMessage none(kMsgKeyPressed);
	BMessage wrongType(kMsgKeyPressed);
	wrongType.AddData("FingerPrint", B_RAW_TYPE, kKeyA, 6);
	BMessage tooShort(kMsgKeyPressed);
	tooShort.AddData("FingerPrint", B_STRING_TYPE, kKeyA, 5);
	BMessage tooLong(kMsgKeyPressed);
	const uchar seven[7] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
	tooLong.AddData("FingerPrint", B_STRING_TYPE, seven, 7);
	for (BMessage* message : {&none, &wrongType, &tooShort, &tooLong}) {
		EXPECT_EQ(dispatch::KeyPressed(dispatcher.bindings, dispatcher.lastKey, message, false,
					  [](const FunctionNode*, bool) { ADD_FAILURE() << "ran a function"; }),
			"");
		EXPECT_TRUE(dispatch::IsLastKey(dispatcher.lastKey, kKeyB));
	}
}

TEST(KeyDispatch, BindingWithoutFunction_IsSkipped)
{
	Dispatcher dispatcher({kOnce});
	ConnectionNode* empty = new ConnectionNode;
	memcpy(empty->fingerPrint, kKeyA, 6);
	dispatcher.bindings.AddTail(empty);
	EXPECT_EQ(dispatcher.Press(kKeyA), "Key <01,02,03,04,05,06>");
	EXPECT_EQ(dispatcher.calls, std::vector<std::string>{"once"});
}

BMessage TeachMessage(FunctionNode* function, const uchar* code)
{
	BMessage message(kMsgBindKey);
	if (code != nullptr)
		message.AddData("FingerPrint", B_STRING_TYPE, code, 6, true, 1);
	if (function != nullptr)
		message.AddPointer("FunctionPointer", function);
	return message;
}

TEST(FunctionTeached, AppendsABindingWithItsOwnCopyEveryTime)
{
	KvList<ConnectionNode> bindings;
	for (int i = 0; i < 2; i++) {
		BMessage message = TeachMessage(NewFunction("Play", true), kKeyA);
		EXPECT_TRUE(dispatch::FunctionTeached(bindings, &message, i == 1));
		EXPECT_EQ(dispatch::TeachModeText("TEACH MODE!", bindings.HowMany()),
			"TEACH MODE! (Teached: " + std::to_string(i + 1) + ")");
	}
	// The same key and function taught twice: two bindings, nothing merged.
	ASSERT_EQ(bindings.HowMany(), 2);
	const ConnectionNode* first = bindings.First();
	const ConnectionNode* second = first->Next();
	EXPECT_EQ(memcmp(first->fingerPrint, kKeyA, 6), 0);
	EXPECT_STREQ(first->function->title, "Play");
	EXPECT_EQ(first->function->repeat, 1);
	EXPECT_EQ(first->autoLaunch, 0);
	EXPECT_EQ(second->autoLaunch, 1);
	EXPECT_NE(first->function, second->function);
}

TEST(FunctionTeached, WithoutAFingerPrint_AddsNothingButFreesTheFunction)
{
	KvList<ConnectionNode> bindings;
	// Freed or not, the sanitizer build tells.
	BMessage message = TeachMessage(NewFunction("Play", false), nullptr);
	EXPECT_FALSE(dispatch::FunctionTeached(bindings, &message, false));
	EXPECT_EQ(bindings.HowMany(), 0);

	BMessage noFunction = TeachMessage(nullptr, kKeyA);
	EXPECT_FALSE(dispatch::FunctionTeached(bindings, &noFunction, false));
	EXPECT_EQ(bindings.HowMany(), 0);
}

TEST(FunctionTeached, TaughtBindingIsDispatched)
{
	Dispatcher dispatcher({});
	BMessage message = TeachMessage(NewFunction("Mute", false), kKeyB);
	ASSERT_TRUE(dispatch::FunctionTeached(dispatcher.bindings, &message, false));
	dispatcher.Run("BB-B");
	EXPECT_EQ(dispatcher.calls, (std::vector<std::string>{"Mute", "Mute"}));
}

} // namespace
