#include "CallRequest.h"

#include <TypeConstants.h>

#include <cstring>

const char* const kBasicTypes = "ybnqiuxtdsog";

namespace {

// The fields that name the call; every other field is one of its arguments.
const char* kCallFields[] = {"bus", "service", "path", "interface", "method", "signature",
	"authorize", "specifiers"};

bool IsCallField(const char* name)
{
	for (const char* field : kCallFields) {
		if (strcmp(field, name) == 0)
			return true;
	}
	return false;
}

struct ItemType {
	type_code type;
	// 0 for an item of any size (a String).
	size_t size;
	const char* name;
};

const ItemType kItemTypes[] = {
	{B_BOOL_TYPE, 1, "a Bool"},
	{B_INT8_TYPE, 1, "an Int8"},
	{B_INT16_TYPE, 2, "an Int16"},
	{B_INT32_TYPE, 4, "an Int32"},
	{B_INT64_TYPE, 8, "an Int64"},
	{B_UINT8_TYPE, 1, "a UInt8"},
	{B_UINT16_TYPE, 2, "a UInt16"},
	{B_UINT32_TYPE, 4, "a UInt32"},
	{B_UINT64_TYPE, 8, "a UInt64"},
	{B_FLOAT_TYPE, 4, "a Float"},
	{B_DOUBLE_TYPE, 8, "a Double"},
	{B_STRING_TYPE, 0, "a String"},
};

template <typename T>
T ItemAs(const void* data)
{
	T value;
	memcpy(&value, data, sizeof(T));
	return value;
}

// `data` holds exactly the bytes of its type (checked by the caller).
void ReadArgument(type_code type, const void* data, ssize_t size, CallArgument* argument)
{
	using Kind = CallArgument::Kind;
	switch (type) {
		case B_BOOL_TYPE:
			argument->kind = Kind::Bool;
			argument->signedValue = *(const uint8*)data != 0;
			argument->natural = 'b';
			return;
		case B_INT8_TYPE:
			argument->signedValue = ItemAs<int8>(data);
			argument->natural = 'y';
			return;
		case B_INT16_TYPE:
			argument->signedValue = ItemAs<int16>(data);
			argument->natural = 'n';
			return;
		case B_INT32_TYPE:
			argument->signedValue = ItemAs<int32>(data);
			argument->natural = 'i';
			return;
		case B_INT64_TYPE:
			argument->signedValue = ItemAs<int64>(data);
			argument->natural = 'x';
			return;
		case B_UINT8_TYPE:
			argument->kind = Kind::Unsigned;
			argument->unsignedValue = ItemAs<uint8>(data);
			argument->natural = 'y';
			return;
		case B_UINT16_TYPE:
			argument->kind = Kind::Unsigned;
			argument->unsignedValue = ItemAs<uint16>(data);
			argument->natural = 'q';
			return;
		case B_UINT32_TYPE:
			argument->kind = Kind::Unsigned;
			argument->unsignedValue = ItemAs<uint32>(data);
			argument->natural = 'u';
			return;
		case B_UINT64_TYPE:
			argument->kind = Kind::Unsigned;
			argument->unsignedValue = ItemAs<uint64>(data);
			argument->natural = 't';
			return;
		case B_FLOAT_TYPE:
			argument->kind = Kind::Double;
			argument->doubleValue = ItemAs<float>(data);
			argument->natural = 'd';
			return;
		case B_DOUBLE_TYPE:
			argument->kind = Kind::Double;
			argument->doubleValue = ItemAs<double>(data);
			argument->natural = 'd';
			return;
		default:
			argument->kind = Kind::String;
			if (data != nullptr && size > 0)
				argument->text = std::string((const char*)data, strnlen((const char*)data, size));
			argument->natural = 's';
			return;
	}
}

status_t Fail(std::string* error, const std::string& reason)
{
	*error = reason;
	return B_BAD_VALUE;
}

} // namespace

status_t ReadCallRequest(const BMessage& message, CallRequest* request, std::string* error)
{
	*request = CallRequest();
	if (message.FindString("service", &request->service) != B_OK
		|| message.FindString("path", &request->path) != B_OK
		|| message.FindString("method", &request->method) != B_OK)
		return Fail(error, "'CALL' needs the Strings \"service\", \"path\" and \"method\"");
	request->hasInterface = message.FindString("interface", &request->interface) == B_OK;
	message.FindString("bus", &request->bus);
	if (request->bus != "session" && request->bus != "system")
		return Fail(error, "no bus \"" + request->bus + "\" (session or system)");
	request->interactive = message.GetBool("authorize", false);

	char* name = nullptr;
	type_code type = 0;
	int32 count = 0;
	for (int32 i = 0; message.GetInfo(B_ANY_TYPE, i, &name, &type, &count) == B_OK; i++) {
		if (IsCallField(name))
			continue;
		const ItemType* known = nullptr;
		for (const ItemType& item : kItemTypes) {
			if (item.type == type)
				known = &item;
		}
		for (int32 item = 0; item < count; item++) {
			CallArgument argument;
			argument.label = "argument " + std::to_string(request->arguments.size() + 1) + " (\""
				+ name + "\")";
			const void* data = nullptr;
			ssize_t size = 0;
			if (known == nullptr || message.FindData(name, type, item, &data, &size) != B_OK)
				return Fail(error, argument.label + " is of a type D-Bus does not carry");
			// A sender may write any size for any type: only the type's own is read.
			if (known->size != 0 && (size_t)size != known->size) {
				return Fail(error,
					argument.label + " has " + std::to_string(size) + " bytes, not the "
						+ std::to_string(known->size) + " of " + known->name);
			}
			ReadArgument(type, data, size, &argument);
			request->arguments.push_back(argument);
		}
	}

	if (message.FindString("signature", &request->signature) == B_OK) {
		const std::string& signature = request->signature;
		bool basic = signature.find_first_not_of(std::string(kBasicTypes) + "v")
			== std::string::npos;
		if (!basic || signature.size() != request->arguments.size()) {
			return Fail(error,
				"the signature \"" + signature + "\" should give one basic type (" + kBasicTypes
					+ ", or v) for each of the " + std::to_string(request->arguments.size())
					+ " arguments");
		}
	}
	return B_OK;
}
