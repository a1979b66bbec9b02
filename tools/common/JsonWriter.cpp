#include "JsonWriter.h"

#include "JsonEscape.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

std::string JsonWriter::Quote(const char* text)
{
	if (text == nullptr)
		return "null";
	std::string out = "\"";
	const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
	size_t length = strlen(text);
	size_t i = 0;
	while (i < length) {
		unsigned char byte = bytes[i];
		switch (byte) {
			case '"':
				out += "\\\"";
				i++;
				continue;
			case '\\':
				out += "\\\\";
				i++;
				continue;
			case '\b':
				out += "\\b";
				i++;
				continue;
			case '\f':
				out += "\\f";
				i++;
				continue;
			case '\n':
				out += "\\n";
				i++;
				continue;
			case '\r':
				out += "\\r";
				i++;
				continue;
			case '\t':
				out += "\\t";
				i++;
				continue;
			default:
				break;
		}
		if (byte < 0x20) {
			AppendEscapedByte(out, byte);
			i++;
			continue;
		}
		size_t sequence = Utf8SequenceLength(bytes + i, length - i);
		if (sequence == 0) {
			AppendEscapedByte(out, byte);
			i++;
			continue;
		}
		out.append(text + i, sequence);
		i += sequence;
	}
	out += '"';
	return out;
}

void JsonWriter::_BeforeValue()
{
	if (fAfterKey) {
		fAfterKey = false;
		return;
	}
	if (!fHasMember.empty()) {
		if (fHasMember.back())
			fText += ',';
		fHasMember.back() = true;
	}
}

void JsonWriter::BeginObject()
{
	_BeforeValue();
	fText += '{';
	fHasMember.push_back(false);
}

void JsonWriter::EndObject()
{
	fText += '}';
	if (!fHasMember.empty())
		fHasMember.pop_back();
}

void JsonWriter::BeginArray()
{
	_BeforeValue();
	fText += '[';
	fHasMember.push_back(false);
}

void JsonWriter::EndArray()
{
	fText += ']';
	if (!fHasMember.empty())
		fHasMember.pop_back();
}

void JsonWriter::Key(const char* name)
{
	_BeforeValue();
	fText += Quote(name);
	fText += ':';
	fAfterKey = true;
}

void JsonWriter::String(const char* text)
{
	_BeforeValue();
	fText += Quote(text);
}

void JsonWriter::Int(int64 value)
{
	_BeforeValue();
	char number[32];
	snprintf(number, sizeof(number), "%" PRId64, value);
	fText += number;
}

void JsonWriter::Unsigned(uint64 value)
{
	_BeforeValue();
	char number[32];
	snprintf(number, sizeof(number), "%" PRIu64, value);
	fText += number;
}

void JsonWriter::Bool(bool value)
{
	_BeforeValue();
	fText += value ? "true" : "false";
}

void JsonWriter::Null()
{
	_BeforeValue();
	fText += "null";
}
