#include <FunctionJson.h>
#include <JsonWriter.h>

#include <gtest/gtest.h>

namespace {

TEST(JsonWriter, NestingAndCommas)
{
	JsonWriter writer;
	writer.BeginObject();
	writer.Key("a");
	writer.Int(-5);
	writer.Key("b");
	writer.BeginArray();
	writer.Unsigned(4294967295u);
	writer.Bool(true);
	writer.Null();
	writer.BeginObject();
	writer.EndObject();
	writer.BeginArray();
	writer.EndArray();
	writer.EndArray();
	writer.Key("c");
	writer.String(nullptr);
	writer.EndObject();
	EXPECT_EQ(writer.Text(), "{\"a\":-5,\"b\":[4294967295,true,null,{},[]],\"c\":null}");
}

struct QuoteCase {
	const char* text;
	const char* json;
};

TEST(JsonWriter, Quote_EscapesAndInvalidUtf8)
{
	const QuoteCase cases[] = {
		{"plain", "\"plain\""},
		{"", "\"\""},
		{"q\"b\\s/", "\"q\\\"b\\\\s/\""},
		{"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
		{"\x01\x1f\x7f", "\"\\u0001\\u001f\x7f\""},
		// Well-formed UTF-8 stays as it is: 2, 3 and 4 bytes.
		{"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\""},
		// A lone byte of Latin-1, a stray continuation byte, an overlong form, a surrogate, a
		// value above U+10FFFF, and a sequence cut off by the end.
		{"caf\xe9", "\"caf\\u00e9\""},
		{"\x80", "\"\\u0080\""},
		{"\xc0\x80", "\"\\u00c0\\u0080\""},
		{"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},
		{"\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},
		{"\xe2\x82", "\"\\u00e2\\u0082\""},
		{"\xe2\x82x", "\"\\u00e2\\u0082x\""},
	};
	for (const QuoteCase& test : cases) {
		SCOPED_TRACE(test.json);
		EXPECT_EQ(JsonWriter::Quote(test.text), test.json);
	}
	EXPECT_EQ(JsonWriter::Quote(nullptr), "null");
}

TEST(JsonWriter, FunctionShape)
{
	FunctionNode function;
	function.SetTitle("Louder");
	function.what = 0x80000000u;
	function.kind = 1;
	function.repeat = 1;
	AddNode* field = new AddNode;
	field->type = 2;
	field->SetTitle("name");
	field->SetString("x");
	function.dataFields.AddTail(field);
	SpecifierNode* specifier = new SpecifierNode;
	specifier->SetTitle("Volume");
	function.specifiers.AddTail(specifier);

	JsonWriter writer;
	WriteFunctionJson(writer, function);
	EXPECT_EQ(writer.Text(),
		"{\"title\":\"Louder\",\"kind\":1,\"what\":2147483648,\"repeat\":true,\"signature\":null,"
		"\"command\":null,\"dataFields\":[{\"type\":2,\"title\":\"name\",\"value\":0,"
		"\"string\":\"x\"}],\"specifiers\":[{\"title\":\"Volume\",\"string\":null,\"index\":-1,"
		"\"hasIndex\":false}]}");
}

} // namespace
