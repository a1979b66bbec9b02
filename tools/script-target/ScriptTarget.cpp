// tovaris-script-target SIGNATURE [--log FILE]: a program that other programs can script. It
// registers SIGNATURE and writes one JSON line per message it receives, to FILE (appended) or to
// the standard output:
//   {"what": N, "fields": [{"name": S, "type": T, "value": V}, ...],
//    "specifiers": [{"what": "direct|index|name|...", "property": S, "index": N, "name": S}]}
// with the specifiers in the order it resolves them (the last added first). An item whose size
// does not fit its type (an empty bool, a one-byte int32, a string without its zero) is logged as
// {"name": S, "type": T, "error": "bad size"} in place of its value. A sender waiting
// for a reply gets B_REPLY. It quits on B_QUIT_REQUESTED, SIGINT and SIGTERM, removing its socket.
#include <Application.h>
#include <BridgeMain.h>
#include <JsonWriter.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <unistd.h>
#include <vector>

namespace {

struct TypeName {
	type_code type;
	const char* name;
};

const TypeName kTypeNames[] = {
	{B_BOOL_TYPE, "bool"},
	{B_INT8_TYPE, "int8"},
	{B_INT16_TYPE, "int16"},
	{B_INT32_TYPE, "int32"},
	{B_INT64_TYPE, "int64"},
	{B_UINT8_TYPE, "uint8"},
	{B_UINT16_TYPE, "uint16"},
	{B_UINT32_TYPE, "uint32"},
	{B_UINT64_TYPE, "uint64"},
	{B_FLOAT_TYPE, "float"},
	{B_DOUBLE_TYPE, "double"},
	{B_STRING_TYPE, "string"},
	{B_MESSAGE_TYPE, "message"},
	{B_POINTER_TYPE, "pointer"},
};

const char* SpecifierKind(int32 what)
{
	switch (what) {
		case B_DIRECT_SPECIFIER:
			return "direct";
		case B_INDEX_SPECIFIER:
			return "index";
		case B_REVERSE_INDEX_SPECIFIER:
			return "reverse-index";
		case B_RANGE_SPECIFIER:
			return "range";
		case B_REVERSE_RANGE_SPECIFIER:
			return "reverse-range";
		case B_NAME_SPECIFIER:
			return "name";
		case B_ID_SPECIFIER:
			return "id";
		default:
			return "other";
	}
}

// Writes the "value" member of an item, read through the typed getter of its type, which refuses
// an item of the wrong size (a peer may send any bytes under any type code); false, with nothing
// written, when it was refused.
template <typename T>
bool WriteNumber(JsonWriter& writer, const BMessage& message, const char* name, int32 index,
	status_t (BMessage::*find)(const char*, int32, T*) const)
{
	T value;
	if ((message.*find)(name, index, &value) != B_OK)
		return false;
	writer.Key("value");
	if constexpr (std::is_same_v<T, bool>)
		writer.Bool(value);
	else if constexpr (std::is_floating_point_v<T>) {
		char text[64];
		snprintf(text, sizeof(text), std::is_same_v<T, float> ? "%.9g" : "%.17g", (double)value);
		writer.String(text);
	} else if constexpr (std::is_signed_v<T>)
		writer.Int(value);
	else
		writer.Unsigned(value);
	return true;
}

bool WriteValue(JsonWriter& writer, const BMessage& message, const char* name, type_code type,
	int32 index)
{
	switch (type) {
		case B_BOOL_TYPE:
			return WriteNumber<bool>(writer, message, name, index, &BMessage::FindBool);
		case B_INT8_TYPE:
			return WriteNumber<int8>(writer, message, name, index, &BMessage::FindInt8);
		case B_INT16_TYPE:
			return WriteNumber<int16>(writer, message, name, index, &BMessage::FindInt16);
		case B_INT32_TYPE:
			return WriteNumber<int32>(writer, message, name, index, &BMessage::FindInt32);
		case B_INT64_TYPE:
			return WriteNumber<int64>(writer, message, name, index, &BMessage::FindInt64);
		case B_UINT8_TYPE:
			return WriteNumber<uint8>(writer, message, name, index, &BMessage::FindUInt8);
		case B_UINT16_TYPE:
			return WriteNumber<uint16>(writer, message, name, index, &BMessage::FindUInt16);
		case B_UINT32_TYPE:
			return WriteNumber<uint32>(writer, message, name, index, &BMessage::FindUInt32);
		case B_UINT64_TYPE:
			return WriteNumber<uint64>(writer, message, name, index, &BMessage::FindUInt64);
		case B_FLOAT_TYPE:
			return WriteNumber<float>(writer, message, name, index, &BMessage::FindFloat);
		case B_DOUBLE_TYPE:
			return WriteNumber<double>(writer, message, name, index, &BMessage::FindDouble);
		case B_STRING_TYPE: {
			// An item without its terminating zero is refused like a number of the wrong size.
			const char* text = nullptr;
			if (message.FindString(name, index, &text) != B_OK)
				return false;
			writer.Key("value");
			writer.String(text);
			return true;
		}
		default: {
			// Anything else as the hexadecimal of its bytes, whatever their number.
			const void* data = nullptr;
			ssize_t size = 0;
			if (message.FindData(name, type, index, &data, &size) != B_OK)
				return false;
			writer.Key("value");
			std::string hex;
			char text[4];
			for (ssize_t i = 0; i < size; i++) {
				snprintf(text, sizeof(text), "%02x", ((const uint8*)data)[i]);
				hex += text;
			}
			writer.String(hex.c_str());
			return true;
		}
	}
}

std::string TypeText(type_code type)
{
	for (const TypeName& entry : kTypeNames) {
		if (entry.type == type)
			return entry.name;
	}
	char code[5] = {(char)(type >> 24), (char)(type >> 16), (char)(type >> 8), (char)type, 0};
	return code;
}

class ScriptTarget : public BApplication {
public:
	ScriptTarget(const char* signature, FILE* log) : BApplication(signature), fLog(log) {}

	// Every specifier is taken here, so the log shows them in the order of resolution.
	BHandler* ResolveSpecifier(BMessage* message, int32 index, BMessage* specifier, int32 what,
		const char* property) override
	{
		JsonWriter object;
		object.BeginObject();
		object.Key("what");
		object.String(SpecifierKind(what));
		object.Key("property");
		object.String(property);
		int32 number;
		if (specifier->FindInt32("index", &number) == B_OK) {
			object.Key("index");
			object.Int(number);
		}
		if (specifier->FindInt32("range", &number) == B_OK) {
			object.Key("range");
			object.Int(number);
		}
		const char* name;
		if (specifier->FindString("name", &name) == B_OK) {
			object.Key("name");
			object.String(name);
		}
		object.EndObject();
		fSpecifiers.push_back(object.Text());
		message->PopSpecifier();
		return this;
	}

	void MessageReceived(BMessage* message) override
	{
		JsonWriter line;
		line.BeginObject();
		line.Key("what");
		line.Unsigned(message->what);
		line.Key("fields");
		line.BeginArray();
		char* name = nullptr;
		type_code type = 0;
		int32 count = 0;
		for (int32 i = 0; message->GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
			if (strcmp(name, "specifiers") == 0)
				continue;
			for (int32 item = 0; item < count; item++) {
				line.BeginObject();
				line.Key("name");
				line.String(name);
				line.Key("type");
				line.String(TypeText(type).c_str());
				if (!WriteValue(line, *message, name, type, item)) {
					line.Key("error");
					line.String("bad size");
				}
				line.EndObject();
			}
		}
		line.EndArray();
		std::string text = line.Text();
		text += ",\"specifiers\":[";
		for (size_t i = 0; i < fSpecifiers.size(); i++)
			text += (i > 0 ? "," : "") + fSpecifiers[i];
		text += "]}\n";
		fSpecifiers.clear();
		fwrite(text.data(), 1, text.size(), fLog);
		fflush(fLog);
		if (message->IsSourceWaiting())
			message->SendReply(B_REPLY);
	}

private:
	FILE* fLog;
	// The specifiers of the message being resolved, each as a JSON object.
	std::vector<std::string> fSpecifiers;
};

void PrintUsage(FILE* stream)
{
	fprintf(stream, "Usage: tovaris-script-target SIGNATURE [--log FILE]\n");
}

} // namespace

int main(int argc, char** argv)
{
	if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
		PrintUsage(stdout);
		return 0;
	}
	if ((argc != 2 && argc != 4) || (argc == 4 && strcmp(argv[2], "--log") != 0)) {
		PrintUsage(stderr);
		return 2;
	}
	FILE* log = stdout;
	if (argc == 4 && (log = fopen(argv[3], "ae")) == nullptr) {
		fprintf(stderr, "tovaris-script-target: cannot open %s: %s\n", argv[3], strerror(errno));
		return 1;
	}

	QuitSignals quitSignals;

	int status = RunRegisteredApplication(new ScriptTarget(argv[1], log), "tovaris-script-target",
		quitSignals);
	if (log != stdout)
		fclose(log);
	return status;
}
