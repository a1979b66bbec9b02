// How the bridge reads a scripting message, and its arithmetic of steps, without a server.
#include <VolumeRequest.h>

#include <AppDefs.h>

#include <gtest/gtest.h>

namespace {

using Action = VolumeRequest::Action;
using Device = VolumeRequest::Device;

// The property specifier goes on first, so a caller that then adds "Sink" or "Source" gets "Volume
// of that device", as in a nested scripting request.
BMessage VolumeStep(int32 step)
{
	BMessage message('BSET');
	message.AddInt32("data", step);
	message.AddSpecifier("Volume");
	return message;
}

} // namespace

TEST(VolumeRequest, ReadsEachFormOfTheSuite)
{
	struct Case {
		const char* label;
		BMessage message;
		Action action;
		Device device;
		const char* serverName;
	};
	BMessage named = VolumeStep(-5);
	named.AddSpecifier("Sink", "hdmi");
	BMessage input = VolumeStep(2);
	// A device specifier without a name stands for the server's default device of that kind.
	input.AddSpecifier("Source");
	BMessage small('BSET');
	// A narrower integer is accepted too, and its sign has to survive the widening; the step is
	// checked as -3 after the table.
	small.AddInt8("data", -3);
	small.AddSpecifier("Volume");
	BMessage mute('PSET');
	mute.AddBool("data", true);
	mute.AddSpecifier("Muted");
	// The toggle names only a device: it needs neither a property nor data.
	BMessage toggle('MUTE');
	toggle.AddSpecifier("Source", "mic");
	BMessage ask('BGET');
	ask.AddSpecifier("Muted");
	const Case cases[] = {
		{"step", VolumeStep(5), Action::StepVolume, Device::Sink, "@DEFAULT_SINK@"},
		{"named sink", named, Action::StepVolume, Device::Sink, "hdmi"},
		{"input", input, Action::StepVolume, Device::Source, "@DEFAULT_SOURCE@"},
		{"int8 step", small, Action::StepVolume, Device::Sink, "@DEFAULT_SINK@"},
		{"mute", mute, Action::SetMuted, Device::Sink, "@DEFAULT_SINK@"},
		{"toggle", toggle, Action::ToggleMuted, Device::Source, "mic"},
		{"get", ask, Action::GetMuted, Device::Sink, "@DEFAULT_SINK@"},
	};
	for (const Case& item : cases) {
		VolumeRequest request;
		std::string error;
		ASSERT_EQ(ReadVolumeRequest(item.message, &request, &error), B_OK) << item.label << error;
		EXPECT_EQ(request.action, item.action) << item.label;
		EXPECT_EQ(request.device, item.device) << item.label;
		EXPECT_EQ(request.ServerName(), item.serverName) << item.label;
	}
	// The table has no column for the values carried, so the step and the mute flag are checked
	// here, with one request filled twice.
	VolumeRequest request;
	std::string error;
	ASSERT_EQ(ReadVolumeRequest(small, &request, &error), B_OK);
	EXPECT_EQ(request.step, -3);
	ASSERT_EQ(ReadVolumeRequest(mute, &request, &error), B_OK);
	EXPECT_TRUE(request.muted);
}

TEST(VolumeRequest, RefusesWhatItCannotCarryOutAndSaysWhy)
{
	struct Case {
		BMessage message;
		const char* reason;
	};
	BMessage noData('BSET');
	noData.AddSpecifier("Volume");
	BMessage stringStep('BSET');
	// Digits in a string are not converted; the type of the data has to be an integer.
	stringStep.AddString("data", "5");
	stringStep.AddSpecifier("Volume");
	BMessage unknown = VolumeStep(5);
	unknown.AddSpecifier("Window", (int32)0);
	BMessage twoDevices = VolumeStep(5);
	twoDevices.AddSpecifier("Sink");
	twoDevices.AddSpecifier("Source");
	BMessage indexed('BSET');
	indexed.AddInt32("data", 5);
	// Differs from a valid step only in the index, so the index alone must cause the refusal.
	indexed.AddSpecifier("Volume", (int32)2);
	BMessage noProperty('BSET');
	noProperty.AddInt32("data", 5);
	BMessage otherCode('PLAY');
	const Case cases[] = {
		{noData, "integer \"data\""},
		{stringStep, "integer \"data\""},
		{unknown, "no property \"Window\""},
		{twoDevices, "more than one device"},
		{indexed, "takes no index"},
		{noProperty, "set what"},
		{otherCode, "does not understand"},
	};
	for (const Case& item : cases) {
		VolumeRequest request;
		std::string error;
		EXPECT_EQ(ReadVolumeRequest(item.message, &request, &error), B_BAD_SCRIPT_SYNTAX)
			<< item.reason;
		// Only a part of the message is compared, so the wording around it may change.
		EXPECT_NE(error.find(item.reason), std::string::npos) << error;
	}
}

TEST(VolumeRequest, StepsRoundToTheNearestUnitAndKeepToTheLimits)
{
	constexpr uint32_t kNorm = 65536;
	struct Case {
		uint32_t volume;
		int32 percent;
		int32 limit;
		uint32_t expected;
	};
	// Five percent of 65536 is 3276.8, which rounds to 3277. Taking that from 1000 must stop at 0
	// instead of wrapping the unsigned value, and adding it to 65526 stops at 65536. Lowering from
	// 131072 gives 127795, still above the limit and not pulled down to it.
	const Case cases[] = {
		{kNorm / 2, 5, 100, kNorm / 2 + 3277},
		{kNorm / 2, -5, 100, kNorm / 2 - 3277},
		{1000, -5, 100, 0},
		{kNorm - 10, 5, 100, kNorm},
		{kNorm, 50, 150, kNorm * 3 / 2},
		{kNorm * 2, 5, 100, kNorm * 2}, // above the limit already: a raise leaves it
		{kNorm * 2, -5, 100, kNorm * 2 - 3277},
		{0, 0, 100, 0},
	};
	for (const Case& item : cases) {
		EXPECT_EQ(SteppedVolume(item.volume, item.percent, item.limit, kNorm), item.expected)
			<< item.volume << " " << item.percent;
	}
	// 36045 of 65536 is just over 55 percent; a step cut to 3276 would give just under it.
	EXPECT_EQ(VolumePercent(kNorm / 2 + 3277, kNorm), 55);
	EXPECT_EQ(VolumePercent(kNorm * 3 / 2, kNorm), 150);
}
