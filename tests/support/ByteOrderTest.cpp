#include <ByteOrder.h>

#include <gtest/gtest.h>

namespace {

// The wire and file formats are little-endian whatever the host: golden bytes, at an odd address.
TEST(ByteOrder, WritesLittleEndianAtAnyAddress)
{
	uint8 bytes[7] = {};
	write_lendian_uint32(bytes + 1, 0x01020304);
	write_lendian_uint16(bytes + 5, 0xa0b0);
	const uint8 expected[7] = {0x00, 0x04, 0x03, 0x02, 0x01, 0xb0, 0xa0};
	for (size_t i = 0; i < sizeof(bytes); i++)
		EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
}

TEST(ByteOrder, ReadsWhatItWrote)
{
	const uint8 bytes[7] = {0xff, 0xfe, 0xff, 0xff, 0x80, 0x34, 0x92};
	EXPECT_EQ(read_lendian_uint32(bytes + 1), 0x80fffffeu);
	EXPECT_EQ(read_lendian_uint16(bytes + 5), 0x9234);
	EXPECT_EQ(B_LENDIAN_TO_HOST_INT32(B_HOST_TO_LENDIAN_INT32(0x12345678u)), 0x12345678u);
}

} // namespace
