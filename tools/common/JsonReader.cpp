#include "JsonReader.h"

#include <JsonEscape.h>

#include <cerrno>
#include <cstdlib>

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

namespace {

// Deep enough for the tools' documents (a binding table is five levels), shallow enough that the
// recursion cannot overflow.
constexpr size_t kMaxDepth = 64;

// A reader of RFC 8259 JSON in one pass over the text, decoding strings under the tools' escaping
// rule. A place in an error counts lines from 1 and, as columns, the bytes read on the line
// including the one that was wrong (the end of the text counts as one).
class DocumentReader {
public:
	explicit DocumentReader(const std::string& text) : fText(text) {}

	const std::string& Error() const { return fError; }

	bool Document(JsonValue* root)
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

	bool _Value(JsonValue* value, size_t depth)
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
				value->kind = JsonValue::kString;
				return _String(value);
			case 't':
				return _Literal("rue", value, JsonValue::kBool, true);
			case 'f':
				return _Literal("alse", value, JsonValue::kBool, false);
			case 'n':
				return _Literal("ull", value, JsonValue::kNull, false);
			case kEnd:
				return _Fail("syntax error - unexpected end of input; expected a value");
			default:
				if (c == '-' || (c >= '0' && c <= '9'))
					return _Number(c, value);
				return _Fail("syntax error - unexpected character; expected a value");
		}
	}

	bool _Literal(const char* rest, JsonValue* value, JsonValue::Kind kind, bool flag)
	{
		for (const char* expected = rest; *expected != '\0'; expected++) {
			if (_Get() != *expected)
				return _Fail("syntax error - invalid literal");
		}
		value->kind = kind;
		value->boolean = flag;
		return true;
	}

	bool _Object(JsonValue* object, size_t depth)
	{
		object->kind = JsonValue::kObject;
		_SkipSpace();
		if (_Peek() == '}') {
			_Get();
			return true;
		}
		for (;;) {
			_SkipSpace();
			JsonValue name;
			if (_Get() != '"')
				return _Fail("syntax error - expected a string as the key of a member");
			if (!_String(&name))
				return false;
			_SkipSpace();
			if (_Get() != ':')
				return _Fail("syntax error - expected ':' after the key of a member");
			object->items.emplace_back();
			JsonValue& member = object->items.back();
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

	bool _Array(JsonValue* array, size_t depth)
	{
		array->kind = JsonValue::kArray;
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

	bool _Escape(JsonValue* value)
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
	bool _String(JsonValue* value)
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

	bool _Number(int first, JsonValue* value)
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
		value->kind = JsonValue::kFloat;
		if (!integral)
			return true;
		errno = 0;
		char* end;
		if (negative) {
			long long number = strtoll(digits.c_str(), &end, 10);
			if (errno == 0) {
				value->kind = JsonValue::kInteger;
				value->negative = number < 0;
				value->integer = number;
				value->unsignedInteger = (uint64)number;
			}
		} else {
			unsigned long long number = strtoull(digits.c_str(), &end, 10);
			if (errno == 0) {
				value->kind = JsonValue::kInteger;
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

} // namespace

bool ReadJson(const std::string& text, JsonValue* root, std::string* error)
{
	DocumentReader document(text);
	if (!document.Document(root)) {
		*error = document.Error();
		return false;
	}
	return true;
}
