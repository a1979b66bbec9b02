#include "DBusBridge.h"

#include <AppDefs.h>
#include <TypeConstants.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// The fields that name the call; every other field is one of its arguments.
const char* kCallFields[] = {"bus", "service", "path", "interface", "method", "signature",
	"specifiers"};

const char* kBasicTypes = "ybnqiuxtdsog";

bool IsCallField(const char* name)
{
	for (const char* field : kCallFields) {
		if (strcmp(field, name) == 0)
			return true;
	}
	return false;
}

// One argument as the message carries it, before it takes its D-Bus type.
struct Argument {
	enum class Kind { Bool, Signed, Unsigned, Double, String };
	Kind kind = Kind::Signed;
	int64 signedValue = 0;
	uint64 unsignedValue = 0;
	double doubleValue = 0;
	std::string text;
	// The D-Bus type it has without a "signature".
	char natural = 0;
	std::string label;
};

template <typename T>
T ItemAs(const void* data)
{
	T value;
	memcpy(&value, data, sizeof(T));
	return value;
}

bool ReadArgument(type_code type, const void* data, ssize_t size, Argument* argument)
{
	using Kind = Argument::Kind;
	switch (type) {
		case B_BOOL_TYPE:
			argument->kind = Kind::Bool;
			argument->signedValue = *(const uint8*)data != 0;
			argument->natural = 'b';
			return true;
		case B_INT8_TYPE:
			argument->signedValue = ItemAs<int8>(data);
			argument->natural = 'y';
			return true;
		case B_INT16_TYPE:
			argument->signedValue = ItemAs<int16>(data);
			argument->natural = 'n';
			return true;
		case B_INT32_TYPE:
			argument->signedValue = ItemAs<int32>(data);
			argument->natural = 'i';
			return true;
		case B_INT64_TYPE:
			argument->signedValue = ItemAs<int64>(data);
			argument->natural = 'x';
			return true;
		case B_UINT8_TYPE:
		case B_UINT16_TYPE:
		case B_UINT32_TYPE:
		case B_UINT64_TYPE:
			argument->kind = Kind::Unsigned;
			argument->unsignedValue = type == B_UINT8_TYPE ? ItemAs<uint8>(data)
				: type == B_UINT16_TYPE                    ? ItemAs<uint16>(data)
				: type == B_UINT32_TYPE                    ? ItemAs<uint32>(data)
														   : ItemAs<uint64>(data);
			argument->natural = type == B_UINT8_TYPE ? 'y'
				: type == B_UINT16_TYPE              ? 'q'
				: type == B_UINT32_TYPE              ? 'u'
													 : 't';
			return true;
		case B_FLOAT_TYPE:
			argument->kind = Kind::Double;
			argument->doubleValue = ItemAs<float>(data);
			argument->natural = 'd';
			return true;
		case B_DOUBLE_TYPE:
			argument->kind = Kind::Double;
			argument->doubleValue = ItemAs<double>(data);
			argument->natural = 'd';
			return true;
		case B_STRING_TYPE:
			argument->kind = Kind::String;
			argument->text = std::string((const char*)data, strnlen((const char*)data, size));
			argument->natural = 's';
			return true;
		default:
			return false;
	}
}

// The ranges of the D-Bus integer types.
bool IntegerRange(char type, int64* low, uint64* high)
{
	switch (type) {
		case 'y':
			// A byte also takes an Int8, by its low eight bits.
			*low = INT8_MIN, *high = UINT8_MAX;
			return true;
		case 'n':
			*low = INT16_MIN, *high = INT16_MAX;
			return true;
		case 'q':
			*low = 0, *high = UINT16_MAX;
			return true;
		case 'i':
			*low = INT32_MIN, *high = INT32_MAX;
			return true;
		case 'u':
			*low = 0, *high = UINT32_MAX;
			return true;
		case 'x':
			*low = INT64_MIN, *high = INT64_MAX;
			return true;
		case 't':
			*low = 0, *high = UINT64_MAX;
			return true;
		default:
			return false;
	}
}

// Appends `argument` as `type`; an empty text on success, else why it cannot be.
std::string AppendArgument(sd_bus_message* call, char type, const Argument& argument)
{
	using Kind = Argument::Kind;
	bool integer = argument.kind == Kind::Signed || argument.kind == Kind::Unsigned
		|| argument.kind == Kind::Bool;
	int result = 0;
	if (type == 'v') {
		char contents[2] = {argument.natural, 0};
		result = sd_bus_message_open_container(call, 'v', contents);
		if (result >= 0) {
			std::string why = AppendArgument(call, argument.natural, argument);
			if (!why.empty())
				return why;
			result = sd_bus_message_close_container(call);
		}
	} else if (type == 'b') {
		if (!integer)
			return "is not a Bool";
		int value = argument.kind == Kind::Unsigned ? argument.unsignedValue != 0
													: argument.signedValue != 0;
		result = sd_bus_message_append_basic(call, 'b', &value);
	} else if (type == 'd') {
		double value = argument.kind == Kind::Double ? argument.doubleValue
			: argument.kind == Kind::Unsigned        ? (double)argument.unsignedValue
													 : (double)argument.signedValue;
		if (argument.kind == Kind::String)
			return "is not a number";
		result = sd_bus_message_append_basic(call, 'd', &value);
	} else if (type == 's' || type == 'o' || type == 'g') {
		if (argument.kind != Kind::String)
			return "is not a String";
		result = sd_bus_message_append_basic(call, type, argument.text.c_str());
	} else {
		int64 low = 0;
		uint64 high = 0;
		if (!IntegerRange(type, &low, &high))
			return std::string("has the unknown type '") + type + "'";
		if (!integer || argument.kind == Kind::Bool)
			return std::string("is not an integer, as '") + type + "' needs";
		bool fits = argument.kind == Kind::Unsigned ? argument.unsignedValue <= high
													: argument.signedValue >= low
				&& (argument.signedValue < 0 || (uint64)argument.signedValue <= high);
		if (!fits)
			return std::string("does not fit '") + type + "'";
		// Two's complement: the bits are the value in either reading of the type.
		uint64 bits = argument.kind == Kind::Unsigned ? argument.unsignedValue
													  : (uint64)argument.signedValue;
		uint8 byte = (uint8)bits;
		int16 shortValue = (int16)bits;
		uint16 unsignedShort = (uint16)bits;
		int32 word = (int32)bits;
		uint32 unsignedWord = (uint32)bits;
		const void* value = type == 'y' ? (const void*)&byte
			: type == 'n'               ? (const void*)&shortValue
			: type == 'q'               ? (const void*)&unsignedShort
			: type == 'i'               ? (const void*)&word
			: type == 'u'               ? (const void*)&unsignedWord
										: (const void*)&bits;
		result = sd_bus_message_append_basic(call, type, value);
	}
	if (result < 0)
		return std::string("cannot be sent as '") + type + "': " + strerror(-result);
	return "";
}

// The reply's first value as the "result" field, when it is of a basic type (or a variant
// holding one).
void AddResult(sd_bus_message* reply, BMessage* answer)
{
	char type = 0;
	const char* contents = nullptr;
	if (sd_bus_message_peek_type(reply, &type, &contents) <= 0)
		return;
	if (type == 'v') {
		if (sd_bus_message_enter_container(reply, 'v', contents) <= 0
			|| sd_bus_message_peek_type(reply, &type, &contents) <= 0)
			return;
	}
	union {
		uint8 byte;
		int boolean;
		int16 shortValue;
		uint16 unsignedShort;
		int32 word;
		uint32 unsignedWord;
		int64 longValue;
		uint64 unsignedLong;
		double real;
		const char* text;
	} value;
	if (strchr(kBasicTypes, type) == nullptr || sd_bus_message_read_basic(reply, type, &value) <= 0)
		return;
	switch (type) {
		case 'y':
			answer->AddUInt8("result", value.byte);
			break;
		case 'b':
			answer->AddBool("result", value.boolean != 0);
			break;
		case 'n':
			answer->AddInt16("result", value.shortValue);
			break;
		case 'q':
			answer->AddUInt16("result", value.unsignedShort);
			break;
		case 'i':
			answer->AddInt32("result", value.word);
			break;
		case 'u':
			answer->AddUInt32("result", value.unsignedWord);
			break;
		case 'x':
			answer->AddInt64("result", value.longValue);
			break;
		case 't':
			answer->AddUInt64("result", value.unsignedLong);
			break;
		case 'd':
			answer->AddDouble("result", value.real);
			break;
		default:
			answer->AddString("result", value.text);
			break;
	}
}

} // namespace

DBusBridge::DBusBridge() : BridgeApplication(kSignature, "tovaris-dbus", "suite/vnd.Tovaris-DBus")
{
	AddVerb('CALL', [this](BMessage* message) { _Call(message); });
}

DBusBridge::~DBusBridge()
{
	if (fSession != nullptr)
		StopServing(fSession.get());
	if (fSystem != nullptr)
		StopServing(fSystem.get());
}

BusSource* DBusBridge::_Bus(BMessage* message, const std::string& which)
{
	std::unique_ptr<BusSource>* slot = nullptr;
	if (which == "session")
		slot = &fSession;
	else if (which == "system")
		slot = &fSystem;
	else {
		ReplyError(message, "no bus \"" + which + "\" (session or system)",
			B_MESSAGE_NOT_UNDERSTOOD);
		return nullptr;
	}
	if (*slot != nullptr && !(*slot)->IsOpen()) {
		StopServing(slot->get());
		slot->reset();
	}
	if (*slot != nullptr)
		return slot->get();

	sd_bus* bus = nullptr;
	int result = which == "session" ? sd_bus_open_user(&bus) : sd_bus_open_system(&bus);
	if (result < 0) {
		ReplyError(message, "cannot connect to the " + which + " bus: " + strerror(-result));
		return nullptr;
	}
	// Closed connections are opened again by the next call; nothing else to do when one ends.
	*slot = std::make_unique<BusSource>(bus);
	if ((*slot)->Attach(this) != B_OK) {
		slot->reset();
		ReplyError(message, "cannot serve the " + which + " bus");
		return nullptr;
	}
	Serve(slot->get());
	return slot->get();
}

bool DBusBridge::_AppendArguments(BMessage* message, sd_bus_message* call)
{
	std::vector<Argument> arguments;
	char* name = nullptr;
	type_code type = 0;
	int32 count = 0;
	for (int32 i = 0; message->GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
		if (IsCallField(name))
			continue;
		for (int32 item = 0; item < count; item++) {
			const void* data = nullptr;
			ssize_t size = 0;
			Argument argument;
			argument.label = "argument " + std::to_string(arguments.size() + 1) + " (\"" + name
				+ "\")";
			if (message->FindData(name, type, item, &data, &size) != B_OK
				|| !ReadArgument(type, data, size, &argument)) {
				ReplyError(message, argument.label + " is of a type D-Bus does not carry",
					B_MESSAGE_NOT_UNDERSTOOD);
				return false;
			}
			arguments.push_back(argument);
		}
	}

	std::string signature;
	if (message->FindString("signature", &signature) == B_OK) {
		bool basic = signature.find_first_not_of(std::string(kBasicTypes) + "v")
			== std::string::npos;
		if (!basic || signature.size() != arguments.size()) {
			ReplyError(message,
				"the signature \"" + signature + "\" should give one basic type (" + kBasicTypes
					+ ", or v) for each of the " + std::to_string(arguments.size()) + " arguments",
				B_MESSAGE_NOT_UNDERSTOOD);
			return false;
		}
	}
	for (size_t i = 0; i < arguments.size(); i++) {
		char wanted = signature.empty() ? arguments[i].natural : signature[i];
		std::string why = AppendArgument(call, wanted, arguments[i]);
		if (!why.empty()) {
			ReplyError(message, arguments[i].label + " " + why, B_MESSAGE_NOT_UNDERSTOOD);
			return false;
		}
	}
	return true;
}

void DBusBridge::_Call(BMessage* message)
{
	std::string which = "session", service, path, interface, method;
	message->FindString("bus", &which);
	if (message->FindString("service", &service) != B_OK
		|| message->FindString("path", &path) != B_OK
		|| message->FindString("method", &method) != B_OK) {
		ReplyError(message, "'CALL' needs the Strings \"service\", \"path\" and \"method\"",
			B_MESSAGE_NOT_UNDERSTOOD);
		return;
	}
	bool hasInterface = message->FindString("interface", &interface) == B_OK;
	BusSource* bus = _Bus(message, which);
	if (bus == nullptr)
		return;

	std::string call = method + " on " + service;
	sd_bus_message* request = nullptr;
	int result = sd_bus_message_new_method_call(bus->Bus(), &request, service.c_str(), path.c_str(),
		hasInterface ? interface.c_str() : nullptr, method.c_str());
	if (result < 0) {
		ReplyError(message, call + ": " + strerror(-result), B_MESSAGE_NOT_UNDERSTOOD);
		return;
	}
	// Suspending or powering off may need the user's consent, asked by the desktop's agent.
	sd_bus_message_set_allow_interactive_authorization(request, 1);
	if (!_AppendArguments(message, request)) {
		sd_bus_message_unref(request);
		return;
	}
	sd_bus_error error = SD_BUS_ERROR_NULL;
	sd_bus_message* reply = nullptr;
	result = sd_bus_call(bus->Bus(), request, 0, &error, &reply);
	sd_bus_message_unref(request);
	if (result < 0) {
		ReplyError(message, call + ": " + BusErrorText(&error, result));
		sd_bus_error_free(&error);
		return;
	}
	BMessage answer(B_REPLY);
	const char* signature = sd_bus_message_get_signature(reply, 1);
	answer.AddString("signature", signature != nullptr ? signature : "");
	AddResult(reply, &answer);
	sd_bus_message_unref(reply);
	ReplyDone(message, &answer);
}
