#include <StringCopy.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

TEST(CopyString, CopiesIntoAnArrayOfItsOwn_NullStaysNull)
{
	EXPECT_EQ(copy_string(nullptr), nullptr);
	for (const char* text : {"", "a", "Play / Pause \xc3\xa9"}) {
		std::unique_ptr<char[]> copy(copy_string(text));
		ASSERT_NE(copy, nullptr);
		EXPECT_NE(copy.get(), text);
		EXPECT_STREQ(copy.get(), text);
	}
}
