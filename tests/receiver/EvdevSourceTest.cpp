// The input device source, read through its seam: a pipe stands in for the device's descriptor.
#include <EvdevSource.h>
#include <KernelSource.h>
#include <KeyNames.h>

#include <FakeInputDevice.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/lirc.h>
#include <set>
#include <unistd.h>

using tovaris_test::FakeInputDevice;

namespace {

const InputIdentity kRemote = {BUS_USB, 0x0471, 0x0815};

class EvdevSourceTest : public testing::Test {
protected:
	void SetUp() override
	{
		int ends[2];
		ASSERT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
		fWriter = ends[1];
		fSource = MakeEvdevSource(ends[0], kRemote);
	}

	void TearDown() override
	{
		if (fWriter >= 0)
			close(fWriter);
	}

	void Write(const std::vector<input_event>& events)
	{
		ssize_t length = events.size() * sizeof(input_event);
		ASSERT_EQ(write(fWriter, events.data(), length), length);
	}

	std::vector<KeyEvent> WaitOnce(status_t expected = B_OK)
	{
		std::vector<KeyEvent> events;
		EXPECT_EQ(fSource->WaitForEvents(1000000, &events), expected);
		return events;
	}

	int fWriter = -1;
	std::unique_ptr<KeySource> fSource;
};

std::vector<input_event> Joined(std::initializer_list<std::vector<input_event>> parts)
{
	std::vector<input_event> events;
	for (const auto& part : parts)
		events.insert(events.end(), part.begin(), part.end());
	return events;
}

KeyEvent Pressed(const KeyCode& code)
{
	return {code, false};
}

KeyEvent Released(const KeyCode& code)
{
	return {code, true};
}

} // namespace

TEST(InputFingerprint, TheSameKeyOfTheSameModel_IsOneCode_AnythingElseAnother)
{
	const KeyCode play = InputFingerprint(kRemote, true, 0x000c00cd);
	EXPECT_EQ(play[0], kInputCodeTag);
	// The same inputs give the same code, whichever device node or port they came through.
	EXPECT_EQ(InputFingerprint({BUS_USB, 0x0471, 0x0815}, true, 0x000c00cd), play);
	const struct {
		InputIdentity identity;
		bool scancode;
		uint32 value;
	} others[] = {
		{{BUS_BLUETOOTH, 0x0471, 0x0815}, true, 0x000c00cd},
		{{BUS_USB, 0x0472, 0x0815}, true, 0x000c00cd},
		{{BUS_USB, 0x0471, 0x0816}, true, 0x000c00cd},
		{kRemote, true, 0x000c00ce},
		{kRemote, true, 0x010c00cd},
		{kRemote, false, 0x000c00cd},
		{kRemote, false, KEY_PLAYPAUSE},
	};
	std::set<KeyCode> codes = {play};
	for (const auto& other : others) {
		KeyCode code = InputFingerprint(other.identity, other.scancode, other.value);
		EXPECT_EQ(code[0], kInputCodeTag);
		codes.insert(code);
	}
	EXPECT_EQ(codes.size(), std::size(others) + 1);
}

TEST(InputFingerprint, IsTheTopOfTheHashOfIdentityAndKey)
{
	// Stored bindings hold these codes: worked out apart from the code under test (FNV-1a 64 of
	// bus, vendor, product, kind and value, little-endian).
	const struct {
		InputIdentity identity;
		bool scancode;
		uint32 value;
		KeyCode code;
	} cases[] = {
		{kRemote, true, 0x000c00cd, {0xe7, 0xf2, 0x97, 0xd9, 0x5a, 0xba}},
		{kRemote, false, KEY_PLAYPAUSE, {0xe7, 0x6a, 0x32, 0xf7, 0x46, 0x9e}},
		{{BUS_BLUETOOTH, 0x1234, 0x5678}, false, KEY_OK, {0xe7, 0xb7, 0xe2, 0xbb, 0x50, 0x7c}},
	};
	for (const auto& c : cases)
		EXPECT_EQ(InputFingerprint(c.identity, c.scancode, c.value), c.code) << c.value;
}

TEST(InputFingerprint, IsApartFromEveryKernelCode)
{
	// A kernel code starts with its protocol's number.
	static_assert(RC_PROTO_MAX < kInputCodeTag);
	for (uint16 protocol = 0; protocol <= RC_PROTO_MAX; protocol++)
		EXPECT_NE(KernelFingerprint(protocol, 0xcd)[0], InputFingerprint(kRemote, true, 0xcd)[0]);
}

TEST(JudgeKeys, MediaKeysWithoutLettersAreARemote_AnyLetterAKeyboard)
{
	const struct {
		std::vector<unsigned int> keys;
		InputKeys judged;
	} cases[] = {
		{{KEY_PLAYPAUSE}, InputKeys::kRemote},
		{{KEY_VOLUMEUP, KEY_VOLUMEDOWN, KEY_MUTE}, InputKeys::kRemote},
		{{KEY_OK, KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_NUMERIC_0}, InputKeys::kRemote},
		{{KEY_PLAYPAUSE, KEY_A}, InputKeys::kKeyboard},
		{{KEY_VOLUMEUP, KEY_Z, KEY_ENTER}, InputKeys::kKeyboard},
		{{KEY_M}, InputKeys::kKeyboard},
		// A mouse, a power button, a lid.
		{{BTN_LEFT, BTN_RIGHT}, InputKeys::kNone},
		{{KEY_POWER}, InputKeys::kNone},
		// An air mouse is a remote; a game controller with a share button is not.
		{{BTN_LEFT, BTN_RIGHT, KEY_VOLUMEUP, KEY_BACK}, InputKeys::kRemote},
		{{BTN_SOUTH, BTN_EAST, BTN_MODE, KEY_RECORD}, InputKeys::kNone},
		{{BTN_TRIGGER, KEY_MUTE}, InputKeys::kNone},
		{{}, InputKeys::kNone},
	};
	for (const auto& test : cases) {
		std::set<unsigned int> keys(test.keys.begin(), test.keys.end());
		EXPECT_EQ(JudgeKeys([&](unsigned int code) { return keys.count(code) > 0; }), test.judged)
			<< testing::PrintToString(test.keys);
	}
}

TEST_F(EvdevSourceTest, PressRepeatsAndRelease_AreTheKeysCodesThenItsRelease)
{
	ForgetKeyNames();
	EXPECT_TRUE(fSource->TellsReleases());
	Write(Joined({FakeInputDevice::Key(KEY_PLAYPAUSE, 1, 0xc00cd),
		FakeInputDevice::Key(KEY_PLAYPAUSE, 2), FakeInputDevice::Key(KEY_PLAYPAUSE, 2),
		FakeInputDevice::Key(KEY_PLAYPAUSE, 0, 0xc00cd)}));
	// The repeats carry no scancode; they are still the press's key.
	const KeyCode play = InputFingerprint(kRemote, true, 0xc00cd);
	EXPECT_EQ(WaitOnce(),
		(std::vector<KeyEvent>{Pressed(play), Pressed(play), Pressed(play), Released(play)}));
	EXPECT_EQ(KeyNameOf(play.data()), "KEY_PLAYPAUSE");

	// Without a scancode the key code is the key.
	Write(FakeInputDevice::Key(KEY_VOLUMEUP, 1));
	const KeyCode up = InputFingerprint(kRemote, false, KEY_VOLUMEUP);
	EXPECT_EQ(WaitOnce(), std::vector<KeyEvent>{Pressed(up)});
	EXPECT_EQ(KeyNameOf(up.data()), "KEY_VOLUMEUP");
	// Silence is no release.
	std::vector<KeyEvent> none;
	EXPECT_EQ(fSource->WaitForEvents(20000, &none), B_OK);
	EXPECT_TRUE(none.empty());
	Write(FakeInputDevice::Key(KEY_VOLUMEUP, 0));
	EXPECT_EQ(WaitOnce(), std::vector<KeyEvent>{Released(up)});

	// What is no key (a relative move, a scancode alone) gives nothing.
	Write({FakeInputDevice::Event(EV_REL, REL_X, 3), FakeInputDevice::Event(EV_MSC, MSC_SCAN, 7),
		FakeInputDevice::Event(EV_SYN, SYN_REPORT, 0)});
	EXPECT_TRUE(WaitOnce().empty());
	// The Wait of the other sources gives the codes alone.
	Write(Joined({FakeInputDevice::Key(KEY_OK, 1), FakeInputDevice::Key(KEY_OK, 0)}));
	std::vector<KeyCode> codes;
	EXPECT_EQ(fSource->Wait(1000000, &codes), B_OK);
	EXPECT_EQ(codes, std::vector<KeyCode>{InputFingerprint(kRemote, false, KEY_OK)});
}

TEST_F(EvdevSourceTest, AKeyLetGoWhileALaterOneIsDown_LeavesThatOneHeld)
{
	const KeyCode up = InputFingerprint(kRemote, false, KEY_VOLUMEUP);
	const KeyCode down = InputFingerprint(kRemote, false, KEY_VOLUMEDOWN);
	Write(Joined({FakeInputDevice::Key(KEY_VOLUMEUP, 1), FakeInputDevice::Key(KEY_VOLUMEDOWN, 1),
		FakeInputDevice::Key(KEY_VOLUMEUP, 0), FakeInputDevice::Key(KEY_VOLUMEDOWN, 2),
		FakeInputDevice::Key(KEY_VOLUMEDOWN, 0)}));
	EXPECT_EQ(WaitOnce(),
		(std::vector<KeyEvent>{Pressed(up), Pressed(down), Pressed(down), Released(down)}));
}

TEST_F(EvdevSourceTest, DroppedEvents_ReleaseTheHeldKey_AndWhatCameMeanwhileIsNotTaken)
{
	const KeyCode ok = InputFingerprint(kRemote, false, KEY_OK);
	Write(Joined({FakeInputDevice::Key(KEY_OK, 1),
		{FakeInputDevice::Event(EV_SYN, SYN_DROPPED, 0),
			FakeInputDevice::Event(EV_KEY, KEY_VOLUMEUP, 1),
			FakeInputDevice::Event(EV_SYN, SYN_REPORT, 0)},
		FakeInputDevice::Key(KEY_MUTE, 1)}));
	// The key press inside the lost stretch is not taken; the report that ends it ends the
	// stretch, and the held key is released.
	std::vector<KeyEvent> events = WaitOnce();
	ASSERT_EQ(events.size(), 3u);
	EXPECT_EQ(events[0], Pressed(ok));
	EXPECT_EQ(events[1], Released(ok));
	EXPECT_EQ(events[2], Pressed(InputFingerprint(kRemote, false, KEY_MUTE)));
}

TEST_F(EvdevSourceTest, APulledDevice_ReleasesItsKeyAndIsLostForGood)
{
	const KeyCode ok = InputFingerprint(kRemote, false, KEY_OK);
	Write(FakeInputDevice::Key(KEY_OK, 1));
	EXPECT_EQ(WaitOnce(), std::vector<KeyEvent>{Pressed(ok)});
	// A write that is no number of records is dropped whole.
	char bytes[sizeof(input_event) + 5] = {1};
	ASSERT_EQ(write(fWriter, bytes, sizeof(bytes)), (ssize_t)sizeof(bytes));
	EXPECT_TRUE(WaitOnce().empty());

	close(fWriter);
	fWriter = -1;
	std::vector<KeyEvent> events;
	status_t lost = fSource->WaitForEvents(1000000, &events);
	EXPECT_NE(lost, B_OK);
	EXPECT_EQ(events, std::vector<KeyEvent>{Released(ok)});
	events.clear();
	EXPECT_EQ(fSource->WaitForEvents(60000000, &events), lost);
	EXPECT_TRUE(events.empty());
}

TEST(EvdevSourceDevice, WhatDoesNotAnswerAsAnInputDevice_IsRefusedWithWhy)
{
	std::unique_ptr<KeySource> source;
	EXPECT_EQ(OpenEvdevSource("/nonexistent/event0", &source), B_ENTRY_NOT_FOUND);
	EXPECT_EQ(OpenEvdevSource("/dev/null", &source), B_DEV_INVALID_IOCTL);
	EXPECT_EQ(source, nullptr);
	InputDeviceInfo info;
	EXPECT_EQ(ProbeInputDevice("/dev/null", &info), B_DEV_INVALID_IOCTL);
}
