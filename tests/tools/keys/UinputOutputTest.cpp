// Key presses for the uinput device, through the seam of its event sink: what would be
// written to /dev/uinput, checked against the chord. The layout is xkbcommon's "us".
#include <UinputOutput.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <unistd.h>

namespace {

// One write to the sink. The defaulted comparison lets whole sequences be compared, so an extra,
// missing or misplaced event fails a test.
struct Event {
	unsigned type;
	unsigned code;
	int value;
	bool operator==(const Event&) const = default;
};

// Takes the place of the device and keeps each event in a list that belongs to the fixture. The
// list must outlive the sink.
class RecordingSink : public EventSink {
public:
	explicit RecordingSink(std::vector<Event>* events) : fEvents(events) {}
	status_t Write(unsigned type, unsigned code, int value) override
	{
		fEvents->push_back(Event{type, code, value});
		return B_OK;
	}

private:
	std::vector<Event>* fEvents;
};

// A key's event with the report that ends it.
void Key(std::vector<Event>* events, unsigned code, int value)
{
	events->push_back(Event{EV_KEY, code, value});
	events->push_back(Event{EV_SYN, SYN_REPORT, 0});
}

// The events expected for keys pressed in the order given and released in reverse. For
// {KEY_LEFTCTRL, KEY_C} that is Control down, C down, C up, Control up, each followed by its
// report: eight events.
std::vector<Event> Chord(const std::vector<unsigned>& codes)
{
	std::vector<Event> events;
	for (unsigned code : codes)
		Key(&events, code, 1);
	for (auto code = codes.rbegin(); code != codes.rend(); ++code)
		Key(&events, *code, 0);
	return events;
}

class UinputOutputTest : public testing::Test {
protected:
	void SetUp() override
	{
		std::string error;
		std::unique_ptr<KeyboardLayout> layout = KeyboardLayout::Load("us", "", &error);
		ASSERT_NE(layout, nullptr) << error;
		fOutput = std::make_unique<UinputOutput>(std::move(layout),
			std::make_unique<RecordingSink>(&fEvents), "test");
	}

	// Parses the text, sends its chords in turn and returns what they wrote. The list is emptied
	// first, so one call's events never mix with those of the call before.
	std::vector<Event> Send(const char* text)
	{
		fEvents.clear();
		std::vector<KeyChord> chords;
		std::string error;
		EXPECT_EQ(ParseKeyString(text, &chords, &error), B_OK) << error;
		for (const KeyChord& chord : chords)
			EXPECT_EQ(fOutput->SendChord(chord, &error), B_OK) << text << ": " << error;
		return fEvents;
	}

	// Declared before fOutput and so destroyed after it, which keeps the sink's pointer valid for
	// the whole life of the output.
	std::vector<Event> fEvents;
	std::unique_ptr<UinputOutput> fOutput;
};

} // namespace

TEST_F(UinputOutputTest, AChordPressesInOrderAndReleasesInReverse)
{
	EXPECT_EQ(Send("ctrl+alt+Right"), Chord({KEY_LEFTCTRL, KEY_LEFTALT, KEY_RIGHT}));
}

TEST_F(UinputOutputTest, KeysymsByNameFindTheirKeys)
{
	struct Case {
		const char* text;
		std::vector<unsigned> codes;
	};
	// The codes are physical keys, so a keysym on the shifted level needs two: "exclam" is Shift
	// down, 1 down, 1 up, Shift up. In "shift+A" a second press of Shift would add events and fail
	// the comparison.
	const Case cases[] = {
		{"XF86AudioMute", {KEY_MUTE}},
		{"Return", {KEY_ENTER}},
		{"super", {KEY_LEFTMETA}},
		{"a", {KEY_A}},
		// On the shifted level: Shift is held around it.
		{"exclam", {KEY_LEFTSHIFT, KEY_1}},
		{"A", {KEY_LEFTSHIFT, KEY_A}},
		// Unless the chord holds it already.
		{"shift+A", {KEY_LEFTSHIFT, KEY_A}},
	};
	for (const Case& item : cases)
		EXPECT_EQ(Send(item.text), Chord(item.codes)) << item.text;
}

TEST_F(UinputOutputTest, TwoChordsFollowEachOther)
{
	// Control is released after the first chord and pressed again for the second, not held across
	// both.
	std::vector<Event> expected = Chord({KEY_LEFTCTRL, KEY_C});
	std::vector<Event> second = Chord({KEY_LEFTCTRL, KEY_V});
	expected.insert(expected.end(), second.begin(), second.end());
	EXPECT_EQ(Send("ctrl+c ctrl+v"), expected);
}

TEST_F(UinputOutputTest, AKeysymTheLayoutLacksPressesNothing)
{
	std::vector<KeyChord> chords;
	std::string error;
	// The parser accepts the name because it is a real keysym; only SendChord, which knows the
	// layout, can refuse it.
	ASSERT_EQ(ParseKeyString("ctrl+Cyrillic_zhe", &chords, &error), B_OK);
	fEvents.clear();
	EXPECT_EQ(fOutput->SendChord(chords[0], &error), B_NAME_NOT_FOUND);
	EXPECT_NE(error.find("Cyrillic_zhe"), std::string::npos) << error;
	// Not even Control may have been written. The keys of a chord must all be found before the
	// first is pressed, or a failure would leave a modifier held down.
	EXPECT_TRUE(fEvents.empty());
}

TEST(UinputSink, ADeviceThatCannotBeOpenedSaysWhy)
{
	std::string error;
	std::unique_ptr<KeyboardLayout> layout = KeyboardLayout::Load("us", "", &error);
	ASSERT_NE(layout, nullptr);
	EXPECT_EQ(OpenUinputSink("/nonexistent/uinput", *layout, &error), nullptr);
	EXPECT_NE(error.find("cannot open /nonexistent/uinput"), std::string::npos) << error;
}

TEST(UinputSink, TheRealDeviceTakesTheLayoutsKeys)
{
	// Tries the device first, so that a machine without access skips the test instead of failing
	// it. The descriptor is closed again because OpenUinputSink opens the path itself.
	int probe = open("/dev/uinput", O_RDWR | O_CLOEXEC);
	if (probe < 0)
		GTEST_SKIP() << "no /dev/uinput that this account may open";
	close(probe);
	std::string error;
	std::unique_ptr<KeyboardLayout> layout = KeyboardLayout::Load("us", "", &error);
	ASSERT_NE(layout, nullptr);
	std::unique_ptr<EventSink> sink = OpenUinputSink("/dev/uinput", *layout, &error);
	ASSERT_NE(sink, nullptr) << error;
	// A report with no key before it proves that the device takes writes without typing anything
	// on the machine running the test.
	EXPECT_EQ(sink->Write(EV_SYN, SYN_REPORT, 0), B_OK);
}
