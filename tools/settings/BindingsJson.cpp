#include "BindingsJson.h"

#include <FunctionJson.h>
#include <JsonEscape.h>
#include <JsonWriter.h>
#include <StringCopy.h>
#include <StringItem.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

std::string BindingsToJson(const KvList<ConnectionNode>& bindings, bool complete,
	const uint8* minimized)
{
	JsonWriter writer;
	writer.BeginObject();
	writer.Key("bindings");
	writer.BeginArray();
	for (const ConnectionNode* binding = bindings.First(); binding != nullptr;
		 binding = binding->Next()) {
		char fingerPrint[2 * ConnectionNode::kFingerPrintSize + 1];
		for (int i = 0; i < ConnectionNode::kFingerPrintSize; i++)
			snprintf(fingerPrint + 2 * i, 3, "%02x", binding->fingerPrint[i]);
		writer.BeginObject();
		writer.Key("fingerPrint");
		writer.String(fingerPrint);
		writer.Key("autoLaunch");
		writer.Bool(binding->autoLaunch != 0);
		writer.Key("function");
		if (binding->function != nullptr)
			WriteFunctionJson(writer, *binding->function);
		else
			writer.Null();
		writer.EndObject();
	}
	writer.EndArray();
	writer.Key("complete");
	writer.Bool(complete);
	writer.Key("minimized");
	if (minimized != nullptr)
		writer.Bool(*minimized != 0);
	else
		writer.Null();
	writer.EndObject();
	return writer.Text();
}

namespace {

// ---- the document, as written ----

// A parsed JSON value that keeps what the shape check needs: the order and repetition of keys,
// and strings with the single bytes that dump escapes.
struct Value {
	enum Kind { kNull, kBool, kInteger, kFloat, kString, kArray, kObject };

	Kind kind = kNull;
	bool boolean = false;
	// Integers within int64 or uint64; `negative` tells which of the two holds.
	bool negative = false;
	int64 integer = 0;
	uint64 unsignedInteger = 0;
	std::string text;
	bool hasZeroByte = false;
	// Of an array; of an object, each member with its `key`.
	std::vector<Value> items;
	std::string key;
};

// Deep enough for the shape (five levels), shallow enough that the recursion cannot overflow.
constexpr size_t kMaxDepth = 64;

int HexDigit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

// A reader of RFC 8259 JSON in one pass over the text, decoding strings under the tools' escaping
// rule. A place in an error counts lines from 1 and, as columns, the bytes read on the line
// including the one that was wrong (the end of the text counts as one).
class DocumentReader {
public:
	explicit DocumentReader(const std::string& text) : fText(text) {}

	const std::string& Error() const { return fError; }

	bool Document(Value* root)
	{
		// A byte order mark is allowed before the document.
		if (fText.compare(0, 3, "\xef\xbb\xbf") == 0)
			fAt = 3;
		if (!_Value(root, 0))
			return false;
		_SkipSpace();
		if (_Get() != kEnd)
			return _Fail("syntax error - unexpected text after the document");
		return true;
	}

private:
	static constexpr int kEnd = -1;

	int _Peek() const { return fAt < fText.size() ? (unsigned char)fText[fAt] : kEnd; }

	int _Get()
	{
		int c = _Peek();
		fColumn++;
		if (c == kEnd)
			return kEnd;
		fAt++;
		if (c == '\n') {
			fLine++;
			fColumn = 0;
		}
		return c;
	}

	bool _Fail(const std::string& what)
	{
		fError = "parse error at line " + std::to_string(fLine) + ", column "
			+ std::to_string(fColumn) + ": " + what;
		return false;
	}

	void _SkipSpace()
	{
		for (int c = _Peek(); c == ' ' || c == '\t' || c == '\n' || c == '\r'; c = _Peek())
			_Get();
	}

	bool _Value(Value* value, size_t depth)
	{
		_SkipSpace();
		int c = _Get();
		switch (c) {
			case '{':
			case '[':
				if (depth >= kMaxDepth) {
					fError = "nested too deeply";
					return false;
				}
				return c == '{' ? _Object(value, depth + 1) : _Array(value, depth + 1);
			case '"':
				value->kind = Value::kString;
				return _String(value);
			case 't':
				return _Literal("rue", value, Value::kBool, true);
			case 'f':
				return _Literal("alse", value, Value::kBool, false);
			case 'n':
				return _Literal("ull", value, Value::kNull, false);
			case kEnd:
				return _Fail("syntax error - unexpected end of input; expected a value");
			default:
				if (c == '-' || (c >= '0' && c <= '9'))
					return _Number(c, value);
				return _Fail("syntax error - unexpected character; expected a value");
		}
	}

	bool _Literal(const char* rest, Value* value, Value::Kind kind, bool flag)
	{
		for (const char* expected = rest; *expected != '\0'; expected++) {
			if (_Get() != *expected)
				return _Fail("syntax error - invalid literal");
		}
		value->kind = kind;
		value->boolean = flag;
		return true;
	}

	bool _Object(Value* object, size_t depth)
	{
		object->kind = Value::kObject;
		_SkipSpace();
		if (_Peek() == '}') {
			_Get();
			return true;
		}
		for (;;) {
			_SkipSpace();
			Value name;
			if (_Get() != '"')
				return _Fail("syntax error - expected a string as the key of a member");
			if (!_String(&name))
				return false;
			_SkipSpace();
			if (_Get() != ':')
				return _Fail("syntax error - expected ':' after the key of a member");
			object->items.emplace_back();
			Value& member = object->items.back();
			member.key = std::move(name.text);
			if (!_Value(&member, depth))
				return false;
			_SkipSpace();
			int c = _Get();
			if (c == '}')
				return true;
			if (c != ',')
				return _Fail("syntax error - expected ',' or '}' after a member");
		}
	}

	bool _Array(Value* array, size_t depth)
	{
		array->kind = Value::kArray;
		_SkipSpace();
		if (_Peek() == ']') {
			_Get();
			return true;
		}
		for (;;) {
			array->items.emplace_back();
			if (!_Value(&array->items.back(), depth))
				return false;
			_SkipSpace();
			int c = _Get();
			if (c == ']')
				return true;
			if (c != ',')
				return _Fail("syntax error - expected ',' or ']' after an item");
		}
	}

	bool _Hex4(uint32* value)
	{
		*value = 0;
		for (int i = 0; i < 4; i++) {
			int digit = HexDigit((char)_Get());
			if (digit < 0)
				return _Fail("invalid string - \\u must be followed by 4 hexadecimal digits");
			*value = *value * 16 + (uint32)digit;
		}
		return true;
	}

	bool _Escape(Value* value)
	{
		int c = _Get();
		switch (c) {
			case '"':
				value->text += '"';
				return true;
			case '\\':
				value->text += '\\';
				return true;
			case '/':
				value->text += '/';
				return true;
			case 'b':
				value->text += '\b';
				return true;
			case 'f':
				value->text += '\f';
				return true;
			case 'n':
				value->text += '\n';
				return true;
			case 'r':
				value->text += '\r';
				return true;
			case 't':
				value->text += '\t';
				return true;
			case 'u':
				break;
			default:
				return _Fail("invalid string - unknown escape");
		}
		uint32 codePoint;
		if (!_Hex4(&codePoint))
			return false;
		if (codePoint >= 0xdc00 && codePoint <= 0xdfff)
			return _Fail("invalid string - a low surrogate must follow a high surrogate");
		if (codePoint >= 0xd800 && codePoint <= 0xdbff) {
			uint32 low;
			if (_Get() != '\\' || _Get() != 'u')
				return _Fail("invalid string - a high surrogate must be followed by a low one");
			if (!_Hex4(&low))
				return false;
			if (low < 0xdc00 || low > 0xdfff)
				return _Fail("invalid string - a high surrogate must be followed by a low one");
			codePoint = 0x10000 + ((codePoint - 0xd800) << 10) + (low - 0xdc00);
		}
		if (codePoint == 0)
			value->hasZeroByte = true;
		AppendEscapedCodePoint(value->text, codePoint);
		return true;
	}

	// After the opening quote; up to and including the closing one. Raw bytes must be UTF-8.
	bool _String(Value* value)
	{
		for (;;) {
			size_t start = fAt;
			int c = _Get();
			if (c == '"')
				return true;
			if (c == kEnd)
				return _Fail("invalid string - missing closing quote");
			if (c == '\\') {
				if (!_Escape(value))
					return false;
				continue;
			}
			if (c < 0x20)
				return _Fail("invalid string - control characters must be escaped");
			if (c >= 0x80 && !_Utf8Sequence(c))
				return false;
			value->text.append(fText, start, fAt - start);
		}
	}

	// The rest of a well-formed UTF-8 sequence after its lead byte (RFC 3629), checked a byte at
	// a time so that an error names the first byte that breaks it.
	bool _Utf8Sequence(int lead)
	{
		int count;
		int low = 0x80;
		int high = 0xbf;
		if (lead >= 0xc2 && lead <= 0xdf) {
			count = 1;
		} else if (lead >= 0xe0 && lead <= 0xef) {
			count = 2;
			low = lead == 0xe0 ? 0xa0 : 0x80;
			high = lead == 0xed ? 0x9f : 0xbf;
		} else if (lead >= 0xf0 && lead <= 0xf4) {
			count = 3;
			low = lead == 0xf0 ? 0x90 : 0x80;
			high = lead == 0xf4 ? 0x8f : 0xbf;
		} else {
			return _Fail("invalid string - ill-formed UTF-8 byte");
		}
		for (int i = 0; i < count; i++) {
			int c = _Get();
			if (c < low || c > high)
				return _Fail("invalid string - ill-formed UTF-8 byte");
			low = 0x80;
			high = 0xbf;
		}
		return true;
	}

	bool _Digits()
	{
		if (_Peek() < '0' || _Peek() > '9') {
			_Get();
			return _Fail("syntax error - invalid number; expected a digit");
		}
		while (_Peek() >= '0' && _Peek() <= '9')
			_Get();
		return true;
	}

	bool _Number(int first, Value* value)
	{
		size_t start = fAt - 1;
		bool negative = first == '-';
		if (negative) {
			first = _Get();
			if (first < '0' || first > '9')
				return _Fail("syntax error - invalid number; expected a digit after '-'");
		}
		if (first != '0' && !_MoreDigits())
			return false;
		bool integral = true;
		if (_Peek() == '.') {
			_Get();
			integral = false;
			if (!_Digits())
				return false;
		}
		if (_Peek() == 'e' || _Peek() == 'E') {
			_Get();
			integral = false;
			if (_Peek() == '+' || _Peek() == '-')
				_Get();
			if (!_Digits())
				return false;
		}
		std::string digits = fText.substr(start, fAt - start);
		value->kind = Value::kFloat;
		if (!integral)
			return true;
		errno = 0;
		char* end;
		if (negative) {
			long long number = strtoll(digits.c_str(), &end, 10);
			if (errno == 0) {
				value->kind = Value::kInteger;
				value->negative = number < 0;
				value->integer = number;
				value->unsignedInteger = (uint64)number;
			}
		} else {
			unsigned long long number = strtoull(digits.c_str(), &end, 10);
			if (errno == 0) {
				value->kind = Value::kInteger;
				value->unsignedInteger = number;
				value->integer = (int64)number;
			}
		}
		return true;
	}

	// The digits after a first digit other than zero.
	bool _MoreDigits()
	{
		while (_Peek() >= '0' && _Peek() <= '9')
			_Get();
		return true;
	}

	const std::string& fText;
	size_t fAt = 0;
	size_t fLine = 1;
	size_t fColumn = 0;
	std::string fError;
};

// ---- the shape ----

class ShapeReader {
public:
	const std::string& Error() const { return fError; }

	bool Document(const Value& root, KvList<ConnectionNode>* bindings)
	{
		const Value* list;
		const Value* complete;
		const Value* minimized;
		if (!_Members(root, "the document", {"bindings", "complete", "minimized"}, {"bindings"},
				{&list, &complete, &minimized}))
			return false;
		if (complete != nullptr && complete->kind != Value::kBool)
			return _Fail("complete", "expected true or false");
		if (minimized != nullptr && minimized->kind != Value::kBool
			&& minimized->kind != Value::kNull)
			return _Fail("minimized", "expected true, false or null");
		if (list->kind != Value::kArray)
			return _Fail("bindings", "expected an array");

		// The table is built apart, so that a refusal adds nothing to `bindings`.
		KvList<ConnectionNode> table;
		for (size_t i = 0; i < list->items.size(); i++) {
			ConnectionNode* binding = new ConnectionNode;
			table.AddTail(binding);
			if (!_Binding(list->items[i], "bindings[" + std::to_string(i) + "]", binding))
				return false;
		}
		while (ConnectionNode* binding = table.First()) {
			binding->Remove();
			bindings->AddTail(binding);
		}
		return true;
	}

private:
	bool _Fail(const std::string& path, const std::string& what)
	{
		fError = path + ": " + what;
		return false;
	}

	// Looks up the members of an object: every key must be one of `names`, none may repeat, and
	// every key of `required` must be there. `found` receives one pointer per name, null where the
	// member is absent.
	bool _Members(const Value& object, const std::string& path,
		std::initializer_list<const char*> names, std::initializer_list<const char*> required,
		std::initializer_list<const Value**> found)
	{
		if (object.kind != Value::kObject)
			return _Fail(path, "expected an object");
		for (const Value** slot : found)
			*slot = nullptr;
		for (const Value& value : object.items) {
			const std::string& key = value.key;
			size_t index = 0;
			for (const char* name : names) {
				if (key == name)
					break;
				index++;
			}
			if (index == names.size())
				return _Fail(path, "unknown key \"" + key + "\"");
			const Value** slot = found.begin()[index];
			if (*slot != nullptr)
				return _Fail(path, "duplicate key \"" + key + "\"");
			*slot = &value;
		}
		for (const char* name : required) {
			size_t index = 0;
			for (const char* candidate : names) {
				if (strcmp(candidate, name) == 0)
					break;
				index++;
			}
			if (*found.begin()[index] == nullptr)
				return _Fail(path, std::string("missing \"") + name + "\"");
		}
		return true;
	}

	bool _Bool(const Value& value, const std::string& path, uint8* out)
	{
		if (value.kind != Value::kBool)
			return _Fail(path, "expected true or false");
		*out = value.boolean ? 1 : 0;
		return true;
	}

	bool _Integer(const Value& value, const std::string& path, int64 minimum, int64 maximum,
		int64* out)
	{
		bool inRange = value.kind == Value::kInteger
			&& (value.negative ? value.integer >= minimum
							   : value.unsignedInteger <= (uint64)maximum);
		if (!inRange) {
			return _Fail(path,
				"expected an integer from " + std::to_string(minimum) + " to "
					+ std::to_string(maximum));
		}
		*out = value.negative ? value.integer : (int64)value.unsignedInteger;
		return true;
	}

	// A record string: a new[] copy in `*out`, or null.
	bool _String(const Value& value, const std::string& path, char** out)
	{
		if (value.kind == Value::kNull)
			return true;
		if (value.kind != Value::kString)
			return _Fail(path, "expected a string or null");
		if (value.hasZeroByte)
			return _Fail(path, "a string cannot hold a zero byte");
		if (value.text.size() >= (size_t)kMaxStringItemLength) {
			return _Fail(path,
				"longer than the " + std::to_string(kMaxStringItemLength - 1)
					+ " bytes a bindings file can hold");
		}
		*out = copy_string(value.text.c_str());
		if (*out == nullptr)
			return _Fail(path, "out of memory");
		return true;
	}

	bool _Binding(const Value& object, const std::string& path, ConnectionNode* binding)
	{
		const Value* fingerPrint;
		const Value* autoLaunch;
		const Value* function;
		if (!_Members(object, path, {"fingerPrint", "autoLaunch", "function"},
				{"fingerPrint", "autoLaunch", "function"}, {&fingerPrint, &autoLaunch, &function}))
			return false;

		const std::string& digits = fingerPrint->text;
		bool hex = fingerPrint->kind == Value::kString
			&& digits.size() == 2 * ConnectionNode::kFingerPrintSize;
		for (size_t i = 0; hex && i < digits.size(); i++)
			hex = HexDigit(digits[i]) >= 0;
		if (!hex)
			return _Fail(path + ".fingerPrint", "expected a string of 12 hexadecimal digits");
		for (int i = 0; i < ConnectionNode::kFingerPrintSize; i++)
			binding->fingerPrint[i] = (uint8)(HexDigit(digits[2 * i]) * 16
				+ HexDigit(digits[2 * i + 1]));

		if (!_Bool(*autoLaunch, path + ".autoLaunch", &binding->autoLaunch))
			return false;
		binding->function = new FunctionNode;
		return _Function(*function, path + ".function", binding->function);
	}

	bool _Function(const Value& object, const std::string& path, FunctionNode* function)
	{
		const Value* title;
		const Value* kind;
		const Value* what;
		const Value* repeat;
		const Value* signature;
		const Value* command;
		const Value* dataFields;
		const Value* specifiers;
		std::initializer_list<const char*> names = {"title", "kind", "what", "repeat", "signature",
			"command", "dataFields", "specifiers"};
		if (!_Members(object, path, names, names,
				{&title, &kind, &what, &repeat, &signature, &command, &dataFields, &specifiers}))
			return false;

		int64 number;
		if (!_String(*title, path + ".title", &function->title)
			|| !_Integer(*kind, path + ".kind", INT16_MIN, INT16_MAX, &number))
			return false;
		function->kind = (int16)number;
		if (!_Integer(*what, path + ".what", 0, UINT32_MAX, &number))
			return false;
		function->what = (uint32)number;
		if (!_Bool(*repeat, path + ".repeat", &function->repeat)
			|| !_String(*signature, path + ".signature", &function->signature)
			|| !_String(*command, path + ".command", &function->command))
			return false;

		if (dataFields->kind != Value::kArray)
			return _Fail(path + ".dataFields", "expected an array");
		for (size_t i = 0; i < dataFields->items.size(); i++) {
			AddNode* field = new AddNode;
			function->dataFields.AddTail(field);
			if (!_DataField(dataFields->items[i], path + ".dataFields[" + std::to_string(i) + "]",
					field))
				return false;
		}
		if (specifiers->kind != Value::kArray)
			return _Fail(path + ".specifiers", "expected an array");
		for (size_t i = 0; i < specifiers->items.size(); i++) {
			SpecifierNode* specifier = new SpecifierNode;
			function->specifiers.AddTail(specifier);
			if (!_Specifier(specifiers->items[i], path + ".specifiers[" + std::to_string(i) + "]",
					specifier))
				return false;
		}
		return true;
	}

	bool _DataField(const Value& object, const std::string& path, AddNode* field)
	{
		const Value* type;
		const Value* title;
		const Value* value;
		const Value* string;
		std::initializer_list<const char*> names = {"type", "title", "value", "string"};
		if (!_Members(object, path, names, names, {&type, &title, &value, &string}))
			return false;
		int64 number;
		if (!_Integer(*type, path + ".type", INT16_MIN, INT16_MAX, &number))
			return false;
		field->type = (int16)number;
		if (!_String(*title, path + ".title", &field->title)
			|| !_Integer(*value, path + ".value", INT32_MIN, INT32_MAX, &number))
			return false;
		field->value = (int32)number;
		return _String(*string, path + ".string", &field->string);
	}

	bool _Specifier(const Value& object, const std::string& path, SpecifierNode* specifier)
	{
		const Value* title;
		const Value* string;
		const Value* index;
		const Value* hasIndex;
		std::initializer_list<const char*> names = {"title", "string", "index", "hasIndex"};
		if (!_Members(object, path, names, names, {&title, &string, &index, &hasIndex}))
			return false;
		int64 number;
		if (!_String(*title, path + ".title", &specifier->title)
			|| !_String(*string, path + ".string", &specifier->string)
			|| !_Integer(*index, path + ".index", INT32_MIN, INT32_MAX, &number))
			return false;
		specifier->index = (int32)number;
		return _Bool(*hasIndex, path + ".hasIndex", &specifier->hasIndex);
	}

	std::string fError;
};

} // namespace

bool BindingsFromJson(const std::string& text, KvList<ConnectionNode>* bindings, std::string* error)
{
	DocumentReader document(text);
	Value root;
	if (!document.Document(&root)) {
		*error = document.Error();
		return false;
	}

	ShapeReader reader;
	if (!reader.Document(root, bindings)) {
		*error = reader.Error();
		return false;
	}
	return true;
}
