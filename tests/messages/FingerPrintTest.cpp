#include <FingerPrint.h>

#include <MessageCodes.h>

#include <TypeConstants.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

const uint8 kKeyA[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
const uint8 kKeyB[6] = {0x00, 0x00, 0x00, 0x00, 0xa5, 0x5a};

TEST(FingerPrint, IsWrittenAsOneFixedSizeStringItemOfSixBytes)
{
	BMessage message(kMsgKeyPressed);
	ASSERT_EQ(AddFingerPrint(&message, kKeyA), B_OK);
	type_code type = 0;
	bool fixedSize = false;
	int32 count = 0;
	ASSERT_EQ(message.GetInfo("FingerPrint", &type, &fixedSize), B_OK);
	EXPECT_EQ(type, B_STRING_TYPE);
	EXPECT_TRUE(fixedSize);
	ASSERT_EQ(message.GetInfo("FingerPrint", &type, &count), B_OK);
	EXPECT_EQ(count, 1);
	const void* data = nullptr;
	ssize_t size = 0;
	ASSERT_EQ(message.FindData("FingerPrint", B_STRING_TYPE, &data, &size), B_OK);
	ASSERT_EQ(size, 6);
	EXPECT_EQ(memcmp(data, kKeyA, 6), 0);
}

TEST(FingerPrint, ItemsAreReadBackByIndexAfterAFlatteningTrip)
{
	BMessage list(kMsgBindingsList);
	ASSERT_EQ(AddFingerPrint(&list, kKeyA), B_OK);
	ASSERT_EQ(AddFingerPrint(&list, kKeyB), B_OK);
	std::vector<char> bytes(list.FlattenedSize());
	ASSERT_EQ(list.Flatten(bytes.data(), bytes.size()), B_OK);
	BMessage copy;
	ASSERT_EQ(copy.Unflatten(bytes.data(), bytes.size()), B_OK);

	ASSERT_EQ(CountFingerPrints(&copy), 2);
	const uint8* first = FindFingerPrint(&copy);
	const uint8* second = FindFingerPrint(&copy, 1);
	ASSERT_NE(first, nullptr);
	ASSERT_NE(second, nullptr);
	EXPECT_EQ(memcmp(first, kKeyA, 6), 0);
	EXPECT_EQ(memcmp(second, kKeyB, 6), 0);
	EXPECT_EQ(FindFingerPrint(&copy, 2), nullptr);
}

TEST(FingerPrint, OnlyExactlySixBytesOfTheStringTypeCountAsAKey)
{
	struct Case {
		const char* name;
		type_code type;
		ssize_t size;
		bool found;
	};
	const Case cases[] = {
		{"six string bytes", B_STRING_TYPE, 6, true},
		{"five", B_STRING_TYPE, 5, false},
		{"seven", B_STRING_TYPE, 7, false},
		{"one", B_STRING_TYPE, 1, false},
		{"six raw bytes", B_RAW_TYPE, 6, false},
	};
	const uint8 bytes[7] = {1, 2, 3, 4, 5, 6, 7};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.name);
		BMessage message(kMsgKeyPressed);
		ASSERT_EQ(message.AddData("FingerPrint", c.type, bytes, c.size), B_OK);
		const uint8* found = FindFingerPrint(&message);
		EXPECT_EQ(found != nullptr, c.found);
		if (found != nullptr) {
			EXPECT_EQ(memcmp(found, bytes, 6), 0);
		}
		EXPECT_EQ(CountFingerPrints(&message), c.type == B_STRING_TYPE ? 1 : 0);
	}
	BMessage none(kMsgKeyPressed);
	EXPECT_EQ(FindFingerPrint(&none), nullptr);
	EXPECT_EQ(CountFingerPrints(&none), 0);
}

} // namespace
