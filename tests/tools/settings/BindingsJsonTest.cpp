// The JSON shape of a binding table: what dump prints and what build accepts or refuses.

#include "StoreTestSupport.h"

#include <BindingTable.h>
#include <BindingsJson.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace store_test;

namespace {

// Checks the conversion between binding tables and JSON in both directions. kPlayJson is the
// common thread: it is what BindingsToJson must print for the table that AddTwoBindings fills,
// what BindingsFromJson must read back, and the valid document that the refusal cases damage one
// spot at a time. The comparisons are of exact text, so key order and the absence of spaces
// matter, and a change to this string can move the column or the first match that a refusal case
// relies on. The remaining tests cover string bytes, number limits and keys that may be left out.
const char* kPlayJson =
	R"({"bindings":[{"fingerPrint":"010203040506","autoLaunch":true,)"
	R"("function":{"title":"Play","kind":1,"what":1347174745,"repeat":true,)"
	R"("signature":"application/x-vnd.Tst","command":null,"dataFields":[)"
	R"({"type":1,"title":"on","value":1,"string":null},)"
	R"({"type":2,"title":"name","value":0,"string":"abc"},)"
	R"({"type":5,"title":"n","value":-2,"string":null}],"specifiers":[)"
	R"({"title":"Track","string":null,"index":3,"hasIndex":true},)"
	R"({"title":"Window","string":"Main","index":-1,"hasIndex":false}]}},)"
	R"({"fingerPrint":"a0a1a2a3a4a5","autoLaunch":false,)"
	R"("function":{"title":null,"kind":0,"what":0,"repeat":false,"signature":null,)"
	R"("command":null,"dataFields":[],"specifiers":[]}}],"complete":true,"minimized":null})";

TEST(BindingsJson, DumpPrintsEveryField)
{
	KvList<ConnectionNode> table;
	AddTwoBindings(&table);
	// The null third argument is what prints as "minimized":null; the next test passes a pointer
	// to get true or false.
	EXPECT_EQ(BindingsToJson(table, true, nullptr), kPlayJson);
}

TEST(BindingsJson, CompleteAndMinimizedAreReported)
{
	KvList<ConnectionNode> table;
	// Two different nonzero bytes are tried because any nonzero flag has to print as true: 0x80
	// must give the same text as 1.
	uint8 flags[] = {0, 1, 0x80};
	EXPECT_EQ(BindingsToJson(table, false, &flags[0]),
		R"({"bindings":[],"complete":false,"minimized":false})");
	EXPECT_EQ(BindingsToJson(table, true, &flags[1]),
		R"({"bindings":[],"complete":true,"minimized":true})");
	EXPECT_EQ(BindingsToJson(table, true, &flags[2]),
		R"({"bindings":[],"complete":true,"minimized":true})");
}

TEST(BindingsJson, BuildReadsBackWhatDumpPrints)
{
	KvList<ConnectionNode> table;
	std::string error;
	ASSERT_TRUE(BindingsFromJson(kPlayJson, &table, &error)) << error;
	// BindingsFromJson hands back only the table, so complete and minimized are supplied again
	// here as arguments; they are not carried over from the document that was read.
	EXPECT_EQ(BindingsToJson(table, true, nullptr), kPlayJson);

	tovaris_test::TempDir folder;
	// The rebuilt table must also save to the same bytes as the known bindings file, which ties
	// the JSON form to the stored form. Both sides go through ToHex so that a mismatch can be read
	// in the failure output.
	EXPECT_EQ(ToHex(Written(folder, [&](BFile* file) { return SaveBindingTable(file, table); })),
		ToHex(kTwoBindingsFile));
}

// Bytes that are not UTF-8 are printed as \u00XX and read back as the same single byte; UTF-8
// text and other escapes stay what they are.
TEST(BindingsJson, StringsKeepTheirBytes)
{
	KvList<ConnectionNode> table;
	FunctionNode* function = new FunctionNode;
	// The lone \xe9 is followed by a space, so it cannot start a UTF-8 sequence, while \xc3\xa9 is
	// a complete one. The rest adds a quote, a backslash, control characters, a four-byte sequence
	// and 0x7f, which all have to survive the round trip.
	function->SetTitle("caf\xe9 \xc3\xa9 \"q\" \\ \x01\t\xf0\x9f\x8e\xb5 \x7f");
	table.AddTail(NewBinding("\x00\x00\x00\x00\x00\x00", 0, function));
	std::string text = BindingsToJson(table, true, nullptr);
	EXPECT_NE(text.find("caf\\u00e9 \xc3\xa9"), std::string::npos) << text;

	KvList<ConnectionNode> back;
	std::string error;
	ASSERT_TRUE(BindingsFromJson(text, &back, &error)) << error;
	// The original node is still used here after it was handed to the binding, so the first table
	// has to live until this comparison is done.
	EXPECT_STREQ(back.First()->function->title, function->title);

	KvList<ConnectionNode> escaped;
	const char* handWritten =
		R"({"bindings":[{"fingerPrint":"000000000000","autoLaunch":false,)"
		R"("function":{"title":"\u0041\u00ff\u00e9\u0100\ud83c\udfb5\/\n","kind":0,"what":0,)"
		R"("repeat":false,"signature":null,"command":null,"dataFields":[],"specifiers":[]}}]})";
	ASSERT_TRUE(BindingsFromJson(handWritten, &escaped, &error)) << error;
	EXPECT_STREQ(escaped.First()->function->title, "A\xff\xe9\xc4\x80\xf0\x9f\x8e\xb5/\n");
}

TEST(BindingsJson, CompleteAndMinimizedMayBeLeftOut)
{
	KvList<ConnectionNode> table;
	std::string error;
	EXPECT_TRUE(BindingsFromJson(R"({"bindings": []})", &table, &error)) << error;
	// A document that says "complete": false is still accepted: the key is checked for its type
	// but does not stop a build.
	EXPECT_TRUE(BindingsFromJson(R"({"bindings": [], "complete": false, "minimized": true})",
		&table, &error))
		<< error;
	// Key order is free, and white space around the document is allowed, unlike the trailing text
	// refused further down.
	EXPECT_TRUE(BindingsFromJson(" {\"minimized\": null, \"bindings\": []}\n", &table, &error));
	EXPECT_EQ(table.HowMany(), 0);
}

TEST(BindingsJson, UpperCaseFingerPrintIsRead)
{
	std::string text = kPlayJson;
	// The replacement has the same twelve characters in upper case, so only the case of the digits
	// a to f changes in the second binding.
	text.replace(text.find("a0a1a2a3a4a5"), 12, "A0A1A2A3A4A5");
	KvList<ConnectionNode> table;
	std::string error;
	ASSERT_TRUE(BindingsFromJson(text, &table, &error)) << error;
	EXPECT_EQ(table.First()->Next()->fingerPrint[5], 0xa5);
}

TEST(BindingsJson, ExtremeNumbersFitTheirFields)
{
	// Each number sits on the last value its field accepts. The refusal cases go one step further
	// for some of them: 32768 for kind, 4294967296 for what and 2147483648 for value. The value
	// 4294967295 does not fit a signed 32-bit integer, so what must not pass through one.
	std::string text =
		R"({"bindings":[{"fingerPrint":"ffffffffffff","autoLaunch":true,)"
		R"("function":{"title":null,"kind":-32768,"what":4294967295,"repeat":false,)"
		R"("signature":null,"command":null,"dataFields":[)"
		R"({"type":32767,"title":null,"value":-2147483648,"string":null}],)"
		R"("specifiers":[{"title":null,"string":null,"index":2147483647,"hasIndex":true}]}}]})";
	KvList<ConnectionNode> table;
	std::string error;
	ASSERT_TRUE(BindingsFromJson(text, &table, &error)) << error;
	const FunctionNode* function = table.First()->function;
	EXPECT_EQ(function->kind, INT16_MIN);
	EXPECT_EQ(function->what, UINT32_MAX);
	EXPECT_EQ(function->dataFields.First()->type, INT16_MAX);
	EXPECT_EQ(function->dataFields.First()->value, INT32_MIN);
	EXPECT_EQ(function->specifiers.First()->index, INT32_MAX);
}

// One damaged document and the error it must give. Most cases edit kPlayJson, so that a single
// fault stands in an otherwise valid document; the others bring a whole document of their own.
struct Refusal {
	const char* name;
	// Replaces the first occurrence of `from` in the valid document, or is the whole document
	// when `from` is null.
	const char* from;
	// A std::string and not a plain pointer, because some cases build their text, such as 100
	// opening brackets followed by 100 closing ones.
	std::string to;
	// Compared in full, except that a message starting with "parse error" need only match the
	// beginning of the actual error.
	const char* message;
};

// Only the name, so that listed test names do not carry the object's bytes.
void PrintTo(const Refusal& refusal, std::ostream* out)
{
	*out << refusal.name;
}

class BindingsJsonRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(BindingsJsonRefusal, NamesWhatIsWrongAndAddsNothing)
{
	const Refusal& refusal = GetParam();
	std::string text = kPlayJson;
	if (refusal.from == nullptr) {
		text = refusal.to;
	} else {
		size_t at = text.find(refusal.from);
		// Stops the case when kPlayJson no longer holds the fragment. Without this check, replace
		// would be called with npos and throw.
		ASSERT_NE(at, std::string::npos);
		text.replace(at, strlen(refusal.from), refusal.to);
	}
	KvList<ConnectionNode> table;
	// The table starts with one binding so that the count at the end catches both mistakes: adding
	// part of a refused document and clearing what was there. For a fault in bindings[1], a reader
	// that added bindings as it went would leave two entries.
	table.AddTail(NewBinding("\x01\x01\x01\x01\x01\x01", 0, new FunctionNode));
	std::string error;
	EXPECT_FALSE(BindingsFromJson(text, &table, &error));
	// The parser's own words after the place are its library's, not ours.
	if (strncmp(refusal.message, "parse error", 11) == 0)
		EXPECT_EQ(error.substr(0, strlen(refusal.message)), refusal.message) << error;
	else
		EXPECT_EQ(error, refusal.message);
	EXPECT_EQ(table.HowMany(), 1);
}

// One byte more than the 1022 that the TooLong message gives as the limit.
const std::string kLong(1023, 'l');

// Only the first match is replaced, so the fragment decides which binding is hit: "dataFields":[]
// matches just the empty list in bindings[1]. Parse columns count bytes from 1: NotJson is 14
// bytes long and fails at column 15, just past its end, and InvalidUtf8 fails at column 86, the y
// after the unfinished byte e9. A number with a fraction or exponent is refused even when its
// value is whole, as with 1.0 and 3e0. DeepNesting must report the depth, although its top level
// is not an object either.
INSTANTIATE_TEST_SUITE_P(Shapes, BindingsJsonRefusal,
	::testing::Values(
		Refusal{"NotJson", nullptr, "{\"bindings\": [", "parse error at line 1, column 15:"},
		Refusal{"Empty", nullptr, "", "parse error at line 1, column 1:"},
		Refusal{"TrailingText", nullptr, "{\"bindings\": []}\n x",
			"parse error at line 2, column 2:"},
		Refusal{"TopNotObject", nullptr, "[]", "the document: expected an object"},
		Refusal{"NoBindings", nullptr, "{}", "the document: missing \"bindings\""},
		Refusal{"BindingsNotArray", nullptr, "{\"bindings\": {}}", "bindings: expected an array"},
		Refusal{"UnknownTopKey", "\"complete\":true", "\"completed\":true",
			"the document: unknown key \"completed\""},
		Refusal{"CompleteNotBool", "\"complete\":true", "\"complete\":1",
			"complete: expected true or false"},
		Refusal{"MinimizedNumber", "\"minimized\":null", "\"minimized\":0",
			"minimized: expected true, false or null"},
		Refusal{"BindingNotObject", "[{\"fingerPrint\"", "[7,{\"fingerPrint\"",
			"bindings[0]: expected an object"},
		Refusal{"ShortFingerPrint", "010203040506", "0102030405",
			"bindings[0].fingerPrint: expected a string of 12 hexadecimal digits"},
		Refusal{"FingerPrintNotHex", "a0a1a2a3a4a5", "a0a1a2a3a4ag",
			"bindings[1].fingerPrint: expected a string of 12 hexadecimal digits"},
		Refusal{"FingerPrintNumber", "\"010203040506\"", "10203040506",
			"bindings[0].fingerPrint: expected a string of 12 hexadecimal digits"},
		Refusal{"AutoLaunchNumber", "\"autoLaunch\":true", "\"autoLaunch\":1",
			"bindings[0].autoLaunch: expected true or false"},
		Refusal{"MisspelledKey", ",\"autoLaunch\":false,\"function\"",
			",\"autoLaunch\":false,\"functions\"", "bindings[1]: unknown key \"functions\""},
		Refusal{"MissingFunction", nullptr,
			R"({"bindings":[{"fingerPrint":"000000000000","autoLaunch":false}]})",
			"bindings[0]: missing \"function\""},
		Refusal{"FunctionNull", nullptr,
			R"({"bindings":[{"fingerPrint":"000000000000","autoLaunch":false,"function":null}]})",
			"bindings[0].function: expected an object"},
		Refusal{"DuplicateKey", "\"title\":\"Play\"", "\"title\":\"Play\",\"title\":\"Stop\"",
			"bindings[0].function: duplicate key \"title\""},
		Refusal{"MissingKind", "\"kind\":1,", "", "bindings[0].function: missing \"kind\""},
		Refusal{"KindTooLarge", "\"kind\":1", "\"kind\":32768",
			"bindings[0].function.kind: expected an integer from -32768 to 32767"},
		Refusal{"KindFloat", "\"kind\":1", "\"kind\":1.0",
			"bindings[0].function.kind: expected an integer from -32768 to 32767"},
		Refusal{"WhatNegative", "\"what\":1347174745", "\"what\":-1",
			"bindings[0].function.what: expected an integer from 0 to 4294967295"},
		Refusal{"WhatTooLarge", "\"what\":1347174745", "\"what\":4294967296",
			"bindings[0].function.what: expected an integer from 0 to 4294967295"},
		Refusal{"WhatHuge", "\"what\":1347174745", "\"what\":123456789012345678901234567890",
			"bindings[0].function.what: expected an integer from 0 to 4294967295"},
		Refusal{"RepeatString", "\"repeat\":true", "\"repeat\":\"yes\"",
			"bindings[0].function.repeat: expected true or false"},
		Refusal{"TitleNumber", "\"title\":\"Play\"", "\"title\":5",
			"bindings[0].function.title: expected a string or null"},
		Refusal{"ZeroByte", "\"title\":\"Play\"", "\"title\":\"Pl\\u0000ay\"",
			"bindings[0].function.title: a string cannot hold a zero byte"},
		Refusal{"TooLong", "\"command\":null", "\"command\":\"" + kLong + "\"",
			"bindings[0].function.command: longer than the 1022 bytes a bindings file can hold"},
		Refusal{"DataFieldsObject", "\"dataFields\":[]", "\"dataFields\":{}",
			"bindings[1].function.dataFields: expected an array"},
		Refusal{"ValueTooLarge", "\"value\":-2", "\"value\":2147483648",
			"bindings[0].function.dataFields[2].value: expected an integer from -2147483648 to "
			"2147483647"},
		Refusal{"TypeMissing", "{\"type\":2,", "{",
			"bindings[0].function.dataFields[1]: missing \"type\""},
		Refusal{"StringInt", "\"string\":\"abc\"", "\"string\":[]",
			"bindings[0].function.dataFields[1].string: expected a string or null"},
		Refusal{"SpecifiersNull", "\"specifiers\":[]", "\"specifiers\":null",
			"bindings[1].function.specifiers: expected an array"},
		Refusal{"IndexFloat", "\"index\":3", "\"index\":3e0",
			"bindings[0].function.specifiers[0].index: expected an integer from -2147483648 to "
			"2147483647"},
		Refusal{"HasIndexNull", "\"hasIndex\":false", "\"hasIndex\":null",
			"bindings[0].function.specifiers[1].hasIndex: expected true or false"},
		Refusal{"SpecifierExtraKey", "\"hasIndex\":true", "\"hasIndex\":true,\"name\":\"x\"",
			"bindings[0].function.specifiers[0]: unknown key \"name\""},
		Refusal{"DeepNesting", nullptr, std::string(100, '[') + std::string(100, ']'),
			"nested too deeply"},
		Refusal{"InvalidUtf8", "\"title\":\"Play\"", "\"title\":\"Pl\xe9y\"",
			"parse error at line 1, column 86:"}),
	[](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

} // namespace
