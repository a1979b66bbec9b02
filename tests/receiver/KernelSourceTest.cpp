// The kernel lirc source, read through its seam: a pipe stands in for the device's descriptor.
#include <KernelSource.h>
#include <KeyNames.h>

#include <FakeLircDevice.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/lirc.h>
#include <unistd.h>

using tovaris_test::FakeLircDevice;

namespace {

// The device's two requests as a test sets them up, and the pipe it reads from.
class PipeIo : public LircIo {
public:
	PipeIo(uint32 features, int* writer, std::vector<uint32>* modes)
		: fFeatures(features),
		  fModes(modes)
	{
		int ends[2];
		if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
			fReader = ends[0];
			*writer = ends[1];
		}
	}
	~PipeIo() override { close(fReader); }
	int Descriptor() override { return fReader; }
	status_t GetFeatures(uint32* features) override
	{
		if (featuresError != B_OK)
			return featuresError;
		*features = fFeatures;
		return B_OK;
	}
	status_t SetReceiveMode(uint32 mode) override
	{
		fModes->push_back(mode);
		return modeError;
	}

	status_t featuresError = B_OK;
	status_t modeError = B_OK;

private:
	int fReader = -1;
	uint32 fFeatures;
	std::vector<uint32>* fModes;
};

class KernelSourceTest : public testing::Test {
protected:
	void TearDown() override
	{
		if (fWriter >= 0)
			close(fWriter);
	}

	std::unique_ptr<PipeIo> Io(uint32 features = LIRC_CAN_REC_SCANCODE | LIRC_CAN_REC_MODE2)
	{
		if (fWriter >= 0)
			close(fWriter);
		return std::make_unique<PipeIo>(features, &fWriter, &fModes);
	}

	void Open()
	{
		ASSERT_EQ(OpenKernelSource(Io(), &fSource), B_OK);
		ASSERT_NE(fSource, nullptr);
	}

	void Write(const void* bytes, size_t length)
	{
		ASSERT_EQ(write(fWriter, bytes, length), (ssize_t)length);
	}

	void Write(const std::vector<lirc_scancode>& records)
	{
		Write(records.data(), records.size() * sizeof(lirc_scancode));
	}

	// Everything one wait gives.
	std::vector<KeyCode> WaitOnce(status_t expected = B_OK)
	{
		std::vector<KeyCode> codes;
		EXPECT_EQ(fSource->Wait(1000000, &codes), expected);
		return codes;
	}

	int fWriter = -1;
	std::vector<uint32> fModes;
	std::unique_ptr<KeySource> fSource;
};

KeyCode Code(std::initializer_list<uchar> bytes)
{
	KeyCode code{};
	std::copy(bytes.begin(), bytes.end(), code.begin());
	return code;
}

} // namespace

TEST(KernelFingerprint, ProtocolThenTheLow40BitsOfTheScancode)
{
	struct Case {
		uint16 protocol;
		uint64 scancode;
		KeyCode code;
	} cases[] = {
		{RC_PROTO_NEC, 0x1234, Code({0x09, 0, 0, 0, 0x12, 0x34})},
		{RC_PROTO_RC6_MCE, 0x800f0410, Code({RC_PROTO_RC6_MCE, 0, 0x80, 0x0f, 0x04, 0x10})},
		{RC_PROTO_NEC32, 0xfedcba9876543210ull,
			Code({RC_PROTO_NEC32, 0x98, 0x76, 0x54, 0x32, 0x10})},
		{RC_PROTO_UNKNOWN, 0, Code({0, 0, 0, 0, 0, 0})},
	};
	for (const Case& test : cases)
		EXPECT_EQ(KernelFingerprint(test.protocol, test.scancode), test.code) << test.scancode;
	// The same key under another protocol is another key.
	EXPECT_NE(KernelFingerprint(RC_PROTO_RC5, 0x1e01), KernelFingerprint(RC_PROTO_RC6_0, 0x1e01));
}

TEST_F(KernelSourceTest, Opening_AsksForScancodeMode_OnlyOfADeviceThatDecodes)
{
	Open();
	EXPECT_EQ(fModes, std::vector<uint32>{LIRC_MODE_SCANCODE});

	fModes.clear();
	// Raw pulses only (a receiver whose decoders are all off is still scancode-capable; this
	// one is not), or a device that only sends.
	for (uint32 features : {(uint32)LIRC_CAN_REC_MODE2, (uint32)LIRC_CAN_SEND_PULSE, 0u}) {
		std::unique_ptr<KeySource> source;
		EXPECT_EQ(OpenKernelSource(Io(features), &source), B_UNSUPPORTED) << features;
		EXPECT_EQ(source, nullptr);
	}
	EXPECT_TRUE(fModes.empty());

	auto io = Io();
	io->featuresError = B_DEV_INVALID_IOCTL;
	std::unique_ptr<KeySource> source;
	EXPECT_EQ(OpenKernelSource(std::move(io), &source), B_DEV_INVALID_IOCTL);
	io = Io();
	io->modeError = B_BAD_VALUE;
	EXPECT_EQ(OpenKernelSource(std::move(io), &source), B_BAD_VALUE);
	EXPECT_EQ(source, nullptr);
}

TEST(KernelSourceDevice, ANodeThatIsNoLircDevice_IsRefusedWithWhy)
{
	std::unique_ptr<KeySource> source;
	EXPECT_EQ(OpenKernelSource("/nonexistent/lirc0", &source), B_ENTRY_NOT_FOUND);
	// A character device without the request.
	EXPECT_EQ(OpenKernelSource("/dev/null", &source), B_DEV_INVALID_IOCTL);
	EXPECT_EQ(source, nullptr);
}

TEST_F(KernelSourceTest, Records_BecomeCodesInOrder_ARepeatIsTheSameCodeAgain)
{
	Open();
	Write({FakeLircDevice::Record(RC_PROTO_NEC, 0x40bf),
		FakeLircDevice::Record(RC_PROTO_NEC, 0x40bf, LIRC_SCANCODE_FLAG_REPEAT),
		FakeLircDevice::Record(RC_PROTO_RC5, 0x1e0c, LIRC_SCANCODE_FLAG_TOGGLE)});
	std::vector<KeyCode> codes = WaitOnce();
	EXPECT_EQ(codes,
		(std::vector<KeyCode>{KernelFingerprint(RC_PROTO_NEC, 0x40bf),
			KernelFingerprint(RC_PROTO_NEC, 0x40bf), KernelFingerprint(RC_PROTO_RC5, 0x1e0c)}));
}

TEST_F(KernelSourceTest, WhatCannotBeARecord_IsDropped_AndTheNextRecordStillCounts)
{
	Open();
	// A protocol number beyond those the kernel defines.
	Write({FakeLircDevice::Record(RC_PROTO_MAX + 1, 0x1),
		FakeLircDevice::Record(RC_PROTO_SONY12, 0x2)});
	EXPECT_EQ(WaitOnce(), std::vector<KeyCode>{KernelFingerprint(RC_PROTO_SONY12, 0x2)});

	// A read of a size that is no number of records.
	char bytes[sizeof(lirc_scancode) + 3] = {1, 2, 3};
	Write(bytes, sizeof(bytes));
	EXPECT_TRUE(WaitOnce().empty());
	Write({FakeLircDevice::Record(RC_PROTO_SONY12, 0x3)});
	EXPECT_EQ(WaitOnce(), std::vector<KeyCode>{KernelFingerprint(RC_PROTO_SONY12, 0x3)});
}

TEST_F(KernelSourceTest, Silence_EndsTheWaitWithNothing_APulledDeviceIsLostForGood)
{
	Open();
	std::vector<KeyCode> codes;
	EXPECT_EQ(fSource->Wait(20000, &codes), B_OK);
	EXPECT_TRUE(codes.empty());

	// The codes that came before the loss still count.
	Write({FakeLircDevice::Record(RC_PROTO_JVC, 0x7)});
	close(fWriter);
	fWriter = -1;
	EXPECT_EQ(WaitOnce(), std::vector<KeyCode>{KernelFingerprint(RC_PROTO_JVC, 0x7)});
	status_t lost = fSource->Wait(1000000, &codes);
	EXPECT_NE(lost, B_OK);
	// Lost stays lost, without waiting again.
	EXPECT_EQ(fSource->Wait(60000000, &codes), lost);
	EXPECT_TRUE(codes.empty());
}

TEST_F(KernelSourceTest, AnEndlessWait_StillEndsWithTheRecordsThere)
{
	Open();
	Write({FakeLircDevice::Record(RC_PROTO_NEC, 0x40bf)});
	std::vector<KeyCode> codes;
	// Once made an overflowing sum of the timeout, which a sanitized build stops at.
	EXPECT_EQ(fSource->Wait(B_INFINITE_TIMEOUT, &codes), B_OK);
	EXPECT_EQ(codes, std::vector<KeyCode>{KernelFingerprint(RC_PROTO_NEC, 0x40bf)});
}

// Where the receiver's keymap has a key for the scancode, its name is the key's name; a scancode
// without one names nothing.
TEST_F(KernelSourceTest, ScancodesWithAKeyOfTheKeymap_NameTheirCodes)
{
	ForgetKeyNames();
	Open();
	lirc_scancode mapped = FakeLircDevice::Record(RC_PROTO_NEC, 0x40bf);
	mapped.keycode = 115;
	lirc_scancode unmapped = FakeLircDevice::Record(RC_PROTO_NEC, 0x40be);
	Write({mapped, unmapped});
	std::vector<KeyCode> codes = WaitOnce();
	ASSERT_EQ(codes.size(), 2u);
	EXPECT_EQ(KeyNameOf(codes[0].data()), "KEY_VOLUMEUP");
	EXPECT_EQ(KeyNameOf(codes[1].data()), "");
}
