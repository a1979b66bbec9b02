#include "DBusBridge.h"

#include "CallRequest.h"

#include <AppDefs.h>
#include <TypeConstants.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// A service that does not answer in this time is reported; nothing waits for it meanwhile.
const uint64_t kCallTimeout = 5 * 1000000;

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
std::string AppendArgument(sd_bus_message* call, char type, const CallArgument& argument)
{
	using Kind = CallArgument::Kind;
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
	Serve(slot->get(), [bus = slot->get()] { bus->BeforeWait(); });
	return slot->get();
}

void DBusBridge::_Call(BMessage* message)
{
	CallRequest request;
	std::string error;
	if (ReadCallRequest(*message, &request, &error) != B_OK) {
		ReplyError(message, error, B_MESSAGE_NOT_UNDERSTOOD);
		return;
	}
	BusSource* bus = _Bus(message, request.bus);
	if (bus == nullptr)
		return;

	std::string call = request.method + " on " + request.service;
	BusMessage outgoing;
	int result = sd_bus_message_new_method_call(bus->Bus(), Out(outgoing), request.service.c_str(),
		request.path.c_str(), request.hasInterface ? request.interface.c_str() : nullptr,
		request.method.c_str());
	if (result < 0) {
		ReplyError(message, call + ": " + strerror(-result), B_MESSAGE_NOT_UNDERSTOOD);
		return;
	}
	sd_bus_message_set_allow_interactive_authorization(outgoing.get(), request.interactive);
	for (size_t i = 0; i < request.arguments.size(); i++) {
		const CallArgument& argument = request.arguments[i];
		char wanted = request.signature.empty() ? argument.natural : request.signature[i];
		std::string why = AppendArgument(outgoing.get(), wanted, argument);
		if (!why.empty()) {
			ReplyError(message, argument.label + " " + why, B_MESSAGE_NOT_UNDERSTOOD);
			return;
		}
	}
	// The message waits here for the answer; the loop goes on meanwhile.
	auto held = std::make_shared<std::unique_ptr<BMessage>>(DetachCurrentMessage());
	if (*held == nullptr)
		*held = std::make_unique<BMessage>(*message);
	status_t status = bus->CallAsync(std::move(outgoing), kCallTimeout,
		[this, held, call](sd_bus_message* reply) { _Answered(held->get(), call, reply); });
	if (status != B_OK)
		ReplyError(held->get(), call + ": cannot be sent");
}

void DBusBridge::_Answered(BMessage* message, const std::string& call, sd_bus_message* reply)
{
	const sd_bus_error* error = sd_bus_message_get_error(reply);
	if (error != nullptr) {
		ReplyError(message, call + ": " + BusErrorText(error, -sd_bus_message_get_errno(reply)));
		return;
	}
	BMessage answer(B_REPLY);
	const char* signature = sd_bus_message_get_signature(reply, 1);
	answer.AddString("signature", signature != nullptr ? signature : "");
	AddResult(reply, &answer);
	ReplyDone(message, &answer);
}
