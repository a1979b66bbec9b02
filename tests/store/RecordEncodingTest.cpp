// The record encoding: string items and the four records, byte for byte, and what a damaged or
// short file leaves in a record.

#include "StoreTestSupport.h"

#include <RecordEncoding.h>
#include <StringItem.h>

#include <AddNode.h>
#include <ConnectionNode.h>
#include <FunctionNode.h>
#include <ScriptingTargetNode.h>

#include <gtest/gtest.h>

#include <climits>
#include <functional>

using namespace store_test;
using tovaris_test::TempDir;

namespace {

// One string item and its exact bytes. A null text is a case of its own, with length 0 and nothing
// behind it. The bytes are a std::string because the items contain zero bytes, where a C string
// would end.
struct StringCase {
	const char* name;
	const char* text;
	std::string bytes;
};

// Only the name, so that listed test names do not carry the object's bytes.
void PrintTo(const StringCase& item, std::ostream* out)
{
	*out << item.name;
}

class StringItemTest : public ::testing::TestWithParam<StringCase> {};

// Saving is compared with fixed bytes, and loading starts from those same fixed bytes, not from
// what was just saved. A mistake made alike in writer and reader would pass a plain round trip but
// not this.
TEST_P(StringItemTest, SaveWritesTheItemAndLoadReadsItBack)
{
	TempDir folder;
	const StringCase& item = GetParam();
	bool saved;
	std::string bytes = Written(
		folder, [&](BFile* file) { return SaveString(file, item.text); }, &saved);
	EXPECT_TRUE(saved);
	EXPECT_EQ(ToHex(bytes), ToHex(item.bytes));

	// The extra bytes must stay unread: the position check below shows that the load stops at the
	// item's end, where a record's next item would begin.
	auto file = Reading(folder, item.bytes + "tail");
	// Neither null nor allocated: the null case passes only if LoadString stores the null itself,
	// and the call must not free or follow what the pointer held before.
	char* text = reinterpret_cast<char*>(1);
	EXPECT_TRUE(LoadString(file.get(), &text));
	if (item.text == nullptr)
		EXPECT_EQ(text, nullptr);
	else
		EXPECT_STREQ(text, item.text);
	EXPECT_EQ(file->Position(), (off_t)item.bytes.size());
	delete[] text;
}

// The length counts the closing zero byte and is stored low byte first in four bytes. So "x" has
// length 2, and the empty string has length 1, which keeps it apart from null with length 0. Bytes
// above 0x7f pass unchanged: 61 ff c3 a9 and the zero byte make 5. The names end up in the test
// names, so gtest needs them unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Items, StringItemTest,
	::testing::Values(StringCase{"Null", nullptr, Hex("00 00 00 00")},
		StringCase{"Empty", "", Hex("01 00 00 00 00")},
		StringCase{"OneCharacter", "x", Hex("02 00 00 00 78 00")},
		StringCase{"AnyBytes", "a\xff\xc3\xa9", Hex("05 00 00 00 61 ff c3 a9 00")}),
	[](const ::testing::TestParamInfo<StringCase>& info) { return info.param.name; });

// If the empty string were folded into null, saving it again would write 00 00 00 00 instead of
// these five bytes.
TEST(StringItem, EmptyStringLoadsAsEmptyNotNull)
{
	TempDir folder;
	auto file = Reading(folder, Hex("01 00 00 00 00"));
	char* text = nullptr;
	ASSERT_TRUE(LoadString(file.get(), &text));
	ASSERT_NE(text, nullptr);
	EXPECT_STREQ(text, "");
	delete[] text;
}

// 1022 characters and the zero byte make length 1023, which is 0x3ff and stored as ff 03 00 00. It
// is the largest length that loads; 1024 is refused further down.
TEST(StringItem, LongestReadableStringSurvivesARoundTrip)
{
	TempDir folder;
	std::string longest(1022, 'q');
	// One character that differs, so that a piece copied to the wrong place shows in the
	// comparison.
	longest[500] = 'r';
	std::string bytes = Written(folder,
		[&](BFile* file) { return SaveString(file, longest.c_str()); });
	ASSERT_EQ(bytes.size(), 4u + 1023u);
	EXPECT_EQ(bytes.substr(0, 4), Hex("ff 03 00 00"));

	auto file = Reading(folder, bytes);
	char* text = nullptr;
	ASSERT_TRUE(LoadString(file.get(), &text));
	EXPECT_EQ(std::string(text), longest);
	delete[] text;
}

// The limit belongs to the reader alone. 1500 characters and the zero byte are 1501, or 0x5dd,
// hence dd 05 00 00.
TEST(StringItem, WriterSetsNoUpperLimit)
{
	TempDir folder;
	std::string longer(1500, 'w');
	bool saved;
	std::string bytes = Written(
		folder, [&](BFile* file) { return SaveString(file, longer.c_str()); }, &saved);
	EXPECT_TRUE(saved);
	EXPECT_EQ(bytes.substr(0, 4), Hex("dd 05 00 00"));
	EXPECT_EQ(bytes.size(), 4u + 1501u);
}

// A length the reader's buffer cannot take is never read: the item fails, the field stays null
// and the file is left right behind the length.
TEST(StringItem, LengthOutsideTheBufferFailsWithoutReadingIt)
{
	// 1024 is the first length too large. The negative ones have to be caught by their sign: -1
	// stands in the file as ff ff ff ff, a huge size if taken as unsigned.
	const int32 lengths[] = {1024, 1025, 4096, INT32_MAX, -1, -1023, INT32_MIN};
	for (int32 length : lengths) {
		SCOPED_TRACE(length);
		TempDir folder;
		uint32 bits = (uint32)length;
		std::string bytes;
		for (int i = 0; i < 4; i++)
			bytes += (char)(bits >> (8 * i));
		// Enough bytes for the lengths up to 4096, so these fail because of their value and not
		// because the file ends.
		bytes += std::string(5000, 'a');
		auto file = Reading(folder, bytes);
		char* text = reinterpret_cast<char*>(1);
		EXPECT_FALSE(LoadString(file.get(), &text));
		EXPECT_EQ(text, nullptr);
		EXPECT_EQ(file->Position(), 4);
	}
}

struct UnterminatedCase {
	std::string bytes;
	std::string text;
	// Where the file stands after the load: four length bytes plus the whole stated length, even
	// if the text ends sooner.
	off_t end;
};

// The text is taken from the item's own bytes, never from beyond them.
TEST(StringItem, ItemWithoutZeroByteIsCutAtItsEnd)
{
	// The first item claims 3 bytes, so the text is "abc" without the XYZ behind it, and the
	// position is 4 + 3 = 7. In the third, a zero byte ends the text at "ab", yet all 5 bytes are
	// consumed and the position is 9. The last has 1023 bytes and no zero among them, so the
	// reader needs room for 1024 to close the string.
	const UnterminatedCase cases[] = {
		{Hex("03 00 00 00 61 62 63 58 59 5a 00"), "abc", 7},
		{Hex("01 00 00 00 7a 00"), "z", 5},
		{Hex("05 00 00 00 61 62 00 63 64"), "ab", 9},
		{Hex("ff 03 00 00") + std::string(1023, 'b') + "c", std::string(1023, 'b'), 1027},
	};
	for (const UnterminatedCase& item : cases) {
		SCOPED_TRACE(item.text);
		TempDir folder;
		auto file = Reading(folder, item.bytes);
		char* text = nullptr;
		ASSERT_TRUE(LoadString(file.get(), &text));
		EXPECT_EQ(std::string(text), item.text);
		EXPECT_EQ(file->Position(), item.end);
		delete[] text;
	}
}

TEST(StringItem, ShortItemFailsAndStaysNull)
{
	// In turn: no length at all, a length cut after one and after three bytes, a length with no
	// text, and texts that stop short of their length, 1 byte of 2 and 3 of 8.
	const std::string items[] = {"", Hex("02"), Hex("02 00 00"), Hex("02 00 00 00"),
		Hex("02 00 00 00 78"), Hex("08 00 00 00 61 62 63")};
	for (const std::string& bytes : items) {
		SCOPED_TRACE(ToHex(bytes));
		TempDir folder;
		auto file = Reading(folder, bytes);
		char* text = reinterpret_cast<char*>(1);
		EXPECT_FALSE(LoadString(file.get(), &text));
		EXPECT_EQ(text, nullptr);
	}
}

// A fixed block of 16 bytes, then the title "x" as 4 + 2 bytes, then the null string as 4 bytes.
TEST(Records, AddNodeIsTwentySixBytes)
{
	TempDir folder;
	AddNode node;
	node.SetTitle("x");
	node.type = AddNode::kInt32;
	node.value = 7;
	bool saved;
	std::string bytes = Written(
		folder, [&](BFile* file) { return SaveRecord(file, node); }, &saved);
	EXPECT_TRUE(saved);
	EXPECT_EQ(ToHex(bytes), ToHex(kAddNodeX));
}

// The slots stand where the record keeps its string pointers; whatever they hold is ignored.
TEST(Records, SlotsAndPaddingAreIgnoredWhenLoading)
{
	std::string bytes = kAddNodeX;
	// Bytes 0 to 7 are the two slots, 10 and 11 the padding. The type at 8 and the value from 12
	// on stay untouched, so they must load as before.
	for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 10, 11})
		bytes[i] = (char)(0xa5 + i);
	TempDir folder;
	auto file = Reading(folder, bytes);
	AddNode node;
	ASSERT_TRUE(LoadRecord(file.get(), &node));
	EXPECT_STREQ(node.title, "x");
	EXPECT_EQ(node.string, nullptr);
	EXPECT_EQ(node.type, AddNode::kInt32);
	EXPECT_EQ(node.value, 7);

	// A function has three slots, bytes 0 to 11, and one padding byte at 19. Saving the loaded
	// record must give the golden bytes again, which shows that the junk is neither kept nor
	// written back.
	std::string function = kPlayFunction;
	for (int i = 0; i < 12; i++)
		function[i] = (char)(0x80 + i);
	function[19] = (char)0x77;
	auto functionFile = Reading(folder, function);
	FunctionNode loaded;
	ASSERT_TRUE(LoadRecord(functionFile.get(), &loaded));
	std::string again = Written(folder, [&](BFile* out) { return SaveRecord(out, loaded); });
	EXPECT_EQ(ToHex(again), ToHex(kPlayFunction));
}

// Two slots, the index in four bytes, hasIndex in one and three bytes of padding, then the title
// and string items. An index never set is -1, written as ff ff ff ff.
TEST(Records, SpecifierNodeLayout)
{
	TempDir folder;
	SpecifierNode byIndex;
	byIndex.SetTitle("Track");
	byIndex.index = 3;
	byIndex.hasIndex = 1;
	EXPECT_EQ(ToHex(Written(folder, [&](BFile* file) { return SaveRecord(file, byIndex); })),
		"00 00 00 00 00 00 00 00 03 00 00 00 01 00 00 00 "
		"06 00 00 00 54 72 61 63 6b 00 00 00 00 00");

	SpecifierNode plain;
	plain.SetTitle("Name");
	EXPECT_EQ(ToHex(Written(folder, [&](BFile* file) { return SaveRecord(file, plain); })),
		"00 00 00 00 00 00 00 00 ff ff ff ff 00 00 00 00 05 00 00 00 4e 61 6d 65 00 00 00 00 00");
}

// A block of 20 bytes, three null strings of 4 each and two list counts of 4 make 40. The binding
// puts 6 fingerprint bytes and the launch byte in front, which makes 47.
TEST(Records, DefaultFunctionIsFortyBytesAndItsBindingFortySeven)
{
	TempDir folder;
	FunctionNode function;
	EXPECT_EQ(ToHex(Written(folder, [&](BFile* file) { return SaveRecord(file, function); })),
		ToHex(kEmptyFunction));

	ConnectionNode binding;
	memcpy(binding.fingerPrint, "\x01\x02\x03\x04\x05\x06", 6);
	binding.autoLaunch = 1;
	binding.function = new FunctionNode;
	bool saved;
	std::string bytes = Written(
		folder, [&](BFile* file) { return SaveRecord(file, binding); }, &saved);
	EXPECT_TRUE(saved);
	EXPECT_EQ(bytes.size(), 47u);
	EXPECT_EQ(ToHex(bytes), ToHex(kEmptyBinding));
}

TEST(Records, FunctionWithEveryFieldMatchesItsGoldenBytes)
{
	TempDir folder;
	std::unique_ptr<FunctionNode> function(NewPlayFunction());
	bool saved;
	std::string bytes = Written(
		folder, [&](BFile* file) { return SaveRecord(file, *function); }, &saved);
	EXPECT_TRUE(saved);
	EXPECT_EQ(kPlayFunction.size(), 219u);
	EXPECT_EQ(ToHex(bytes), ToHex(kPlayFunction));
}

// Loads the golden bytes that the test above compares with the writer's output, so both directions
// are held to one layout. The checks follow the lists in file order, since each item read goes to
// the tail.
TEST(Records, FunctionLoadsEveryField)
{
	TempDir folder;
	auto file = Reading(folder, kPlayFunction);
	FunctionNode function;
	ASSERT_TRUE(LoadRecord(file.get(), &function));
	EXPECT_STREQ(function.title, "Play");
	EXPECT_EQ(function.command, nullptr);
	EXPECT_STREQ(function.signature, "application/x-vnd.Tst");
	EXPECT_EQ(function.what, 0x504c4159u);
	EXPECT_EQ(function.kind, FunctionNode::kSendMessage);
	EXPECT_EQ(function.repeat, 1);

	ASSERT_EQ(function.dataFields.HowMany(), 3);
	const AddNode* on = function.dataFields.First();
	EXPECT_EQ(on->type, AddNode::kBool);
	EXPECT_STREQ(on->title, "on");
	EXPECT_EQ(on->value, 1);
	const AddNode* name = on->Next();
	EXPECT_EQ(name->type, AddNode::kString);
	EXPECT_STREQ(name->string, "abc");
	const AddNode* number = name->Next();
	EXPECT_EQ(number->value, -2);
	EXPECT_EQ(number->string, nullptr);

	ASSERT_EQ(function.specifiers.HowMany(), 2);
	const SpecifierNode* track = function.specifiers.First();
	EXPECT_STREQ(track->title, "Track");
	EXPECT_EQ(track->index, 3);
	EXPECT_EQ(track->hasIndex, 1);
	const SpecifierNode* window = track->Next();
	EXPECT_STREQ(window->string, "Main");
	EXPECT_EQ(window->index, -1);
	EXPECT_EQ(window->hasIndex, 0);
	EXPECT_EQ(file->Position(), (off_t)kPlayFunction.size());
}

// The record is passed in with no function set; the loader has to supply the one it reads.
TEST(Records, BindingLoadsItsKeyAndFunction)
{
	TempDir folder;
	auto file = Reading(folder, Hex("a0 a1 a2 a3 a4 a5 01") + kPlayFunction);
	ConnectionNode binding;
	ASSERT_TRUE(LoadRecord(file.get(), &binding));
	EXPECT_EQ(memcmp(binding.fingerPrint, "\xa0\xa1\xa2\xa3\xa4\xa5", 6), 0);
	EXPECT_EQ(binding.autoLaunch, 1);
	ASSERT_NE(binding.function, nullptr);
	EXPECT_STREQ(binding.function->title, "Play");
}

// Five data fields, the file ending inside the third one's title.
TEST(Records, FileEndingInsideTheThirdOfFiveDataFields)
{
	// A whole field takes 27 bytes: the block of 16 with type 4 and value 9, the title "ab" as 4 +
	// 3, and a null string of 4.
	std::string field = Hex("00 00 00 00 00 00 00 00 04 00 00 00 09 00 00 00")
		+ Hex("03 00 00 00 61 62 00 00 00 00 00");
	// The count says 5, but only two fields are whole. The third has its block and 5 bytes more:
	// the title's length and the letter a.
	std::string bytes = Hex("00 00 00 00 00 00 00 00 00 00 00 00 2a 00 00 00 02 00 00 00")
		+ Hex("04 00 00 00 52 75 6e 00") + Hex("07 00 00 00 6c 73 20 2d 6c 61 00")
		+ Hex("00 00 00 00") + Hex("05 00 00 00") + field + field + field.substr(0, 16 + 5);

	TempDir folder;
	auto file = Reading(folder, bytes);
	FunctionNode function;
	EXPECT_FALSE(LoadRecord(file.get(), &function));
	EXPECT_EQ(function.what, 42u);
	EXPECT_EQ(function.kind, FunctionNode::kExecute);
	EXPECT_STREQ(function.title, "Run");
	EXPECT_STREQ(function.command, "ls -la");
	EXPECT_EQ(function.signature, nullptr);

	// The unfinished field stays in the list with the type and value read before the cut, and its
	// strings are null. The specifiers come later in the file and are not reached.
	ASSERT_EQ(function.dataFields.HowMany(), 3);
	const AddNode* third = function.dataFields.First()->Next()->Next();
	EXPECT_EQ(third->type, AddNode::kInt16);
	EXPECT_EQ(third->value, 9);
	EXPECT_EQ(third->title, nullptr);
	EXPECT_EQ(third->string, nullptr);
	EXPECT_STREQ(function.dataFields.First()->Next()->title, "ab");
	EXPECT_EQ(function.specifiers.HowMany(), 0);
}

// A fixed block cut short keeps what was read of it: each fingerprint byte, and each field read
// whole; a field cut inside keeps its default.
TEST(Records, CutFixedBlockKeepsTheFieldsReadWhole)
{
	using Summary = std::function<std::string(BFile*, bool*)>;
	// Each loader starts from a fresh record, so a field that was not read shows its default in
	// the summary.
	Summary binding = [](BFile* file, bool* loaded) {
		ConnectionNode record;
		*loaded = LoadRecord(file, &record);
		return ToHex(std::string((const char*)record.fingerPrint, 6)) + " launch "
			+ std::to_string(record.autoLaunch);
	};
	Summary function = [](BFile* file, bool* loaded) {
		FunctionNode record;
		*loaded = LoadRecord(file, &record);
		return std::to_string(record.what) + " " + std::to_string(record.kind) + " "
			+ std::to_string(record.repeat);
	};
	Summary field = [](BFile* file, bool* loaded) {
		AddNode record;
		*loaded = LoadRecord(file, &record);
		return std::to_string(record.type) + " " + std::to_string(record.value);
	};
	Summary specifier = [](BFile* file, bool* loaded) {
		SpecifierNode record;
		*loaded = LoadRecord(file, &record);
		return std::to_string(record.index) + " " + std::to_string(record.hasIndex);
	};
	const std::string bindingBytes = Hex("01 02 03 04 05 06 01");
	const std::string functionBlock = Hex(
		"00 00 00 00 00 00 00 00 00 00 00 00 2a 00 00 00 02 00 01 00");
	const std::string fieldBlock = Hex("00 00 00 00 00 00 00 00 04 00 00 00 09 00 00 00");
	const std::string specifierBlock = Hex("00 00 00 00 00 00 00 00 03 00 00 00 01 00 00 00");
	struct Case {
		const char* name;
		// A reference to one of the four loaders above, which must outlive the table of cases.
		const Summary& load;
		std::string bytes;
		const char* expected;
	};
	// The function's what takes bytes 12 to 15, kind 16 and 17, repeat 18. With 15 bytes what is
	// incomplete and stays 0; with 17 it is 42, but kind has one byte of two and stays 0. A cut in
	// the padding loses no field, yet the load still fails, because the block itself is short.
	const Case cases[] = {
		{"fingerprint of 4", binding, bindingBytes.substr(0, 4), "01 02 03 04 00 00 launch 0"},
		{"no launch byte", binding, bindingBytes.substr(0, 6), "01 02 03 04 05 06 launch 0"},
		{"function before what", function, functionBlock.substr(0, 15), "0 0 0"},
		{"function before kind", function, functionBlock.substr(0, 17), "42 0 0"},
		{"function before repeat", function, functionBlock.substr(0, 18), "42 2 0"},
		{"function in padding", function, functionBlock.substr(0, 19), "42 2 1"},
		{"field inside type", field, fieldBlock.substr(0, 9), "0 0"},
		{"field inside value", field, fieldBlock.substr(0, 15), "4 0"},
		{"specifier inside index", specifier, specifierBlock.substr(0, 11), "-1 0"},
		{"specifier before hasIndex", specifier, specifierBlock.substr(0, 12), "3 0"},
		{"specifier in padding", specifier, specifierBlock.substr(0, 13), "3 1"},
	};
	TempDir folder;
	for (const Case& item : cases) {
		SCOPED_TRACE(item.name);
		auto file = Reading(folder, item.bytes);
		// Starts as true, so the check below passes only if the loader reported the failure.
		bool loaded = true;
		EXPECT_EQ(item.load(file.get(), &loaded), item.expected);
		EXPECT_FALSE(loaded);
	}
}

// A negative count reads no items and the reading goes on with what follows, as with a count of 0.
TEST(Records, NegativeDataFieldCountReadsNoneAndContinuesWithSpecifiers)
{
	// An empty block, three null strings, a data field count of -1, then one specifier titled "A".
	// The final position check shows that the specifiers were read from right behind the count.
	std::string bytes = std::string(20, '\0') + Hex("00 00 00 00 00 00 00 00 00 00 00 00")
		+ Hex("ff ff ff ff") + Hex("01 00 00 00")
		+ Hex("00 00 00 00 00 00 00 00 01 00 00 00 01 00 00 00 02 00 00 00 41 00 00 00 00 00");
	TempDir folder;
	auto file = Reading(folder, bytes);
	FunctionNode function;
	EXPECT_TRUE(LoadRecord(file.get(), &function));
	EXPECT_EQ(function.dataFields.HowMany(), 0);
	ASSERT_EQ(function.specifiers.HowMany(), 1);
	EXPECT_STREQ(function.specifiers.First()->title, "A");
	EXPECT_EQ(function.specifiers.First()->index, 1);
	EXPECT_EQ(file->Position(), (off_t)bytes.size());
}

TEST(Records, HugeCountsStopAtTheEndOfTheFile)
{
	// 2147483647, 1073741824 and 10000. The list grows with what is read and not by the stated
	// count, so all three end alike.
	for (const char* count : {"ff ff ff 7f", "00 00 00 40", "10 27 00 00"}) {
		SCOPED_TRACE(count);
		std::string bytes = std::string(20, '\0') + std::string(12, '\0') + Hex(count) + kAddNodeX;
		TempDir folder;
		auto file = Reading(folder, bytes);
		FunctionNode function;
		EXPECT_FALSE(LoadRecord(file.get(), &function));
		// The one stored field and the one that found the end of the file.
		EXPECT_EQ(function.dataFields.HowMany(), 2);
		EXPECT_STREQ(function.dataFields.First()->title, "x");
		EXPECT_EQ(function.specifiers.HowMany(), 0);
	}
}

// A string that cannot be read ends the reading of the record's lists; the other strings of the
// block are still read.
TEST(Records, OverlongStringFailsTheFunctionAndStaysNull)
{
	// The title claims 1024 bytes. Its load stops right behind the length, so the command and
	// signature items are still found in their places. The data field that follows is complete,
	// which means the empty list comes from the failed title and not from a short file.
	std::string bytes = std::string(20, '\0') + Hex("00 04 00 00") + Hex("00 00 00 00")
		+ Hex("02 00 00 00 78 00") + Hex("01 00 00 00") + kAddNodeX + Hex("00 00 00 00");
	TempDir folder;
	auto file = Reading(folder, bytes);
	FunctionNode function;
	EXPECT_FALSE(LoadRecord(file.get(), &function));
	EXPECT_EQ(function.title, nullptr);
	EXPECT_EQ(function.dataFields.HowMany(), 0);
}

// The stored strings take the place of the old ones, but the three stored fields go behind the
// existing one, which makes 4. Loading twice into one record would therefore double its lists.
TEST(Records, LoadAppendsToTheListsAndReplacesTheStrings)
{
	TempDir folder;
	FunctionNode function;
	function.SetTitle("old");
	AddNode* existing = new AddNode;
	existing->SetTitle("kept");
	function.dataFields.AddTail(existing);
	auto file = Reading(folder, kPlayFunction);
	ASSERT_TRUE(LoadRecord(file.get(), &function));
	EXPECT_STREQ(function.title, "Play");
	ASSERT_EQ(function.dataFields.HowMany(), 4);
	EXPECT_STREQ(function.dataFields.First()->title, "kept");
}

// The 6 fingerprint bytes and the launch byte are written before the missing function fails the
// save, so a failure can leave part of a record in the file.
TEST(Records, BindingWithoutFunctionDoesNotSave)
{
	TempDir folder;
	ConnectionNode binding;
	bool saved = true;
	std::string bytes = Written(
		folder, [&](BFile* file) { return SaveRecord(file, binding); }, &saved);
	EXPECT_FALSE(saved);
	EXPECT_EQ(bytes.size(), 7u);
}

// The file has to exist first, since opening it read-only does not create it.
TEST(Records, WritesToAReadOnlyFileFail)
{
	TempDir folder;
	std::string path = folder.Write("ro", "");
	BFile file(path.c_str(), B_READ_ONLY);
	std::unique_ptr<FunctionNode> function(NewPlayFunction());
	EXPECT_FALSE(SaveRecord(&file, *function));
	// Even a null string has four length bytes to write, so it cannot succeed here.
	EXPECT_FALSE(SaveString(&file, nullptr));
	AddNode field;
	EXPECT_FALSE(SaveRecord(&file, field));
	SpecifierNode specifier;
	EXPECT_FALSE(SaveRecord(&file, specifier));
	EXPECT_EQ(tovaris_test::ReadFile(path), "");
}

} // namespace
