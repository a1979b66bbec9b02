// entry_ref fields of a message: found as added, through a flattening too, and refused when the
// bytes that came in are not a folder and a name.
#include <Entry.h>
#include <Message.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(MessageRef, AddedRefs_AreFound_AlsoAfterFlattening)
{
	BMessage message('save');
	entry_ref first("/tmp/some folder", "na\nme \xff");
	entry_ref unset;
	ASSERT_EQ(message.AddRef("directory", &first), B_OK);
	ASSERT_EQ(message.AddRef("directory", &unset), B_OK);
	EXPECT_EQ(message.AddRef("directory", nullptr), B_BAD_VALUE);

	std::vector<char> flat(message.FlattenedSize());
	ASSERT_EQ(message.Flatten(flat.data(), flat.size()), B_OK);
	BMessage copy;
	ASSERT_EQ(copy.Unflatten(flat.data(), flat.size()), B_OK);
	for (const BMessage* which : {&message, &copy}) {
		entry_ref found;
		ASSERT_EQ(which->FindRef("directory", &found), B_OK);
		EXPECT_EQ(found, first);
		ASSERT_EQ(which->FindRef("directory", 1, &found), B_OK);
		EXPECT_EQ(found.directory, nullptr);
		EXPECT_EQ(found.name, nullptr);
		EXPECT_EQ(which->FindRef("directory", 2, &found), B_BAD_INDEX);
		EXPECT_TRUE(which->HasRef("directory"));
		EXPECT_FALSE(which->HasRef("name"));
	}
}

TEST(MessageRef, MalformedRefBytes_AreRefused)
{
	const std::vector<std::string> items = {
		std::string(""),
		std::string("no zero at all"),
		std::string("/only/a/folder\0", 15),
		std::string("/folder\0name", 12),
		std::string("/folder\0na\0me\0", 14),
	};
	for (const std::string& item : items) {
		SCOPED_TRACE(testing::PrintToString(item));
		BMessage message;
		ASSERT_EQ(message.AddData("ref", B_REF_TYPE, item.data(), (ssize_t)item.size(), false),
			B_OK);
		entry_ref ref("/kept", "as it was");
		EXPECT_EQ(message.FindRef("ref", &ref), B_BAD_DATA);
		EXPECT_STREQ(ref.name, "as it was");
	}
	BMessage strings;
	strings.AddString("ref", "/a");
	entry_ref ref;
	EXPECT_EQ(strings.FindRef("ref", &ref), B_BAD_TYPE);
}

} // namespace
