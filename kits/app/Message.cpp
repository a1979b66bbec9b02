/*
 * Keeps a message as named fields, each with one type code and a list of raw byte items, and
 * converts the whole to and from a flat byte form. Typed adders and replacers funnel into AddData
 * and ReplaceData, which check type and size, while finders share one lookup that chooses the
 * error code. Nested messages and specifiers are stored flattened, so reading one decodes a
 * separate copy. A shared reply target travels beside the fields: SendReply answers through it,
 * and it is told when the message holding the reply duty is destroyed or overwritten.
 */
#include "Message.h"

#include "ReplyTarget.h"

#include <ByteOrder.h>
#include <Entry.h>

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace {

// Flattened form: "TVMS", version byte, then little-endian fields. Version 1.
const char kFlatMagic[4] = {'T', 'V', 'M', 'S'};
// Unflatten refuses every other version, so a change to the layout needs a new number here.
// FlattenedSize, Flatten, Unflatten and the 13-byte minimum per field have to change together.
const uint8 kFlatVersion = 1;
// Bounds the recursion when messages are nested inside messages; a deeper one is printed as a byte
// count.
const int kMaxPrintDepth = 16;

void PutUInt32(std::vector<uint8>& out, uint32 value)
{
	// The offset is taken before the resize and data() is asked for after it, because growing the
	// vector may move its storage.
	size_t at = out.size();
	out.resize(at + sizeof(value));
	write_lendian_uint32(out.data() + at, value);
}

// A bounds-checked cursor over borrowed bytes, which must outlive it. Every read keeps fPos <=
// fSize, so fSize - fPos cannot wrap. A read that does not fit returns false and leaves both the
// cursor and the output alone.
class Reader {
public:
	Reader(const uint8* data, size_t size) : fData(data), fSize(size) {}

	bool UInt8(uint8* value)
	{
		if (fSize - fPos < 1)
			return false;
		*value = fData[fPos++];
		return true;
	}

	bool UInt32(uint32* value)
	{
		if (fSize - fPos < 4)
			return false;
		*value = read_lendian_uint32(fData + fPos);
		fPos += 4;
		return true;
	}

	bool Bytes(size_t count, const uint8** bytes)
	{
		// Comparing with what remains, instead of testing fPos + count, means a huge count read
		// from the data cannot overflow the sum. On success the caller gets a pointer into the
		// buffer, not a copy.
		if (fSize - fPos < count)
			return false;
		*bytes = fData + fPos;
		fPos += count;
		return true;
	}

	size_t Remaining() const { return fSize - fPos; }

private:
	const uint8* fData;
	size_t fSize;
	size_t fPos = 0;
};

std::vector<uint8> FlattenToVector(const BMessage& message)
{
	std::vector<uint8> bytes(message.FlattenedSize());
	message.Flatten((char*)bytes.data(), bytes.size());
	return bytes;
}

// Asks for a zero byte somewhere in the item, not necessarily at its end: "ab\0cd" passes and
// reads as "ab" through a char pointer. The empty check comes first because data() of an empty
// vector may be null, which memchr must not be given.
bool IsTerminatedString(const std::vector<uint8>& item)
{
	return !item.empty() && memchr(item.data(), '\0', item.size()) != nullptr;
}

} // namespace

BMessage::BMessage() = default;

BMessage::BMessage(uint32 what) : what(what)
{
}

BMessage::BMessage(const BMessage& other)
	: what(other.what),
	  fFields(other.fFields),
	  fCurrentSpecifier(other.fCurrentSpecifier),
	  fReplyTarget(other.fReplyTarget),
	  fSourceRemote(other.fSourceRemote)
{
	// Delivery state belongs to one queued copy; a copy starts undelivered and untargeted. The
	// duty to reply goes with the copies, since the queued copy is the one a handler sees.
}

// Settles the reply if this object holds the duty and nobody has answered yet. Copies do not take
// over fHoldsReply, so destroying a temporary copy does not trigger this.
BMessage::~BMessage()
{
	if (fHoldsReply && fReplyTarget != nullptr)
		fReplyTarget->ReplyIfNoneSent();
}

BMessage& BMessage::operator=(const BMessage& other)
{
	// Assigning a message to itself must change nothing; without the test it would settle its own
	// reply and lose its delivery state.
	if (this != &other) {
		what = other.what;
		fFields = other.fFields;
		fCurrentSpecifier = other.fCurrentSpecifier;
		fTarget = nullptr;
		fPreferredTarget = false;
		fReplyHandler = nullptr;
		fReplyLooper = nullptr;
		fDelivered = false;
		// The old target has to be settled before fReplyTarget is overwritten, since afterwards
		// this message can no longer reach it. The assigned message then holds no duty of its own,
		// just as a copy does not.
		if (fHoldsReply && fReplyTarget != nullptr)
			fReplyTarget->ReplyIfNoneSent();
		fHoldsReply = false;
		fReplyTarget = other.fReplyTarget;
		fSourceRemote = other.fSourceRemote;
	}
	return *this;
}

BMessage::Field* BMessage::_FindField(const char* name)
{
	// Casting const away is sound here, as this overload is called on a non-const message and the
	// field belongs to it.
	return const_cast<Field*>(static_cast<const BMessage*>(this)->_FindField(name));
}

const BMessage::Field* BMessage::_FindField(const char* name) const
{
	// A null name must be caught before the comparison below, because comparing a std::string with
	// a null pointer is undefined.
	if (name == nullptr)
		return nullptr;
	for (const Field& field : fFields) {
		if (field.name == name)
			return &field;
	}
	return nullptr;
}

// The common lookup behind finding, replacing and presence tests. The order of the checks decides
// which error is reported: null name, unknown name, wrong type, then index out of range.
// B_ANY_TYPE matches whatever type the field has. The returned pointer leads into the message and
// lasts until the field is changed or removed.
const std::vector<uint8>* BMessage::_FindItem(const char* name, type_code type, int32 index,
	status_t* error) const
{
	if (name == nullptr) {
		*error = B_BAD_VALUE;
		return nullptr;
	}
	const Field* field = _FindField(name);
	if (field == nullptr) {
		*error = B_NAME_NOT_FOUND;
		return nullptr;
	}
	if (type != B_ANY_TYPE && field->type != type) {
		*error = B_BAD_TYPE;
		return nullptr;
	}
	if (index < 0 || (size_t)index >= field->items.size()) {
		*error = B_BAD_INDEX;
		return nullptr;
	}
	*error = B_OK;
	return &field->items[index];
}

// The index counts just the fields of the requested type, in the order they are stored. With int32
// "a", string "b" and int32 "c", asking for B_INT32_TYPE at index 1 gives "c". The name handed out
// points into the field, so it must not be modified or kept past a change to the message.
status_t BMessage::GetInfo(type_code typeRequested, int32 index, char** nameFound,
	type_code* typeFound, int32* countFound) const
{
	if (index < 0)
		return B_BAD_INDEX;
	int32 seen = 0;
	for (const Field& field : fFields) {
		if (typeRequested != B_ANY_TYPE && field.type != typeRequested)
			continue;
		if (seen++ != index)
			continue;
		if (nameFound != nullptr)
			*nameFound = const_cast<char*>(field.name.c_str());
		if (typeFound != nullptr)
			*typeFound = field.type;
		if (countFound != nullptr)
			*countFound = (int32)field.items.size();
		return B_OK;
	}
	// B_BAD_TYPE says that no field has the requested type; B_BAD_INDEX says that there are too
	// few of them, which is also the answer for B_ANY_TYPE on an empty message.
	return seen == 0 && typeRequested != B_ANY_TYPE ? B_BAD_TYPE : B_BAD_INDEX;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, int32* countFound) const
{
	if (name == nullptr)
		return B_BAD_VALUE;
	const Field* field = _FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (typeFound != nullptr)
		*typeFound = field->type;
	if (countFound != nullptr)
		*countFound = (int32)field->items.size();
	return B_OK;
}

status_t BMessage::GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const
{
	if (name == nullptr)
		return B_BAD_VALUE;
	const Field* field = _FindField(name);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	if (typeFound != nullptr)
		*typeFound = field->type;
	if (fixedSize != nullptr)
		*fixedSize = field->fixedSize;
	return B_OK;
}

// Counts fields, not items: one field holding five int32 values adds one.
int32 BMessage::CountNames(type_code type) const
{
	int32 count = 0;
	for (const Field& field : fFields) {
		if (type == B_ANY_TYPE || field.type == type)
			count++;
	}
	return count;
}

bool BMessage::IsEmpty() const
{
	return fFields.empty();
}

// Clears the fields and the specifier position but leaves `what` and the reply state, so Unflatten
// has to reset `what` itself.
status_t BMessage::MakeEmpty()
{
	fFields.clear();
	fCurrentSpecifier = -1;
	return B_OK;
}

status_t BMessage::Rename(const char* oldName, const char* newName)
{
	if (oldName == nullptr || newName == nullptr)
		return B_BAD_VALUE;
	Field* field = _FindField(oldName);
	if (field == nullptr)
		return B_NAME_NOT_FOUND;
	// Lookup stops at the first field with a matching name, so two fields sharing one would hide
	// the second. Renaming a field to the name it already has is allowed.
	if (_FindField(newName) != nullptr && strcmp(oldName, newName) != 0)
		return B_NAME_IN_USE;
	field->name = newName;
	return B_OK;
}

void BMessage::PrintToStream() const
{
	_PrintToStream(0);
}

void BMessage::_PrintToStream(int depth) const
{
	// Prints a code as four characters if all four bytes are printable, highest byte first,
	// otherwise in hex: 0x54455354 comes out as 'TEST' and 1 as 0x1.
	auto printCode = [](uint32 code) {
		char chars[4] = {(char)(code >> 24), (char)(code >> 16), (char)(code >> 8), (char)code};
		bool printable = true;
		for (char c : chars)
			printable = printable && isprint((unsigned char)c);
		if (printable)
			printf("'%c%c%c%c'", chars[0], chars[1], chars[2], chars[3]);
		else
			printf("0x%" PRIx32, code);
	};
	std::string indent(depth * 4, ' ');
	printf("BMessage(");
	printCode(what);
	printf(") {\n");
	for (const Field& field : fFields) {
		for (size_t i = 0; i < field.items.size(); i++) {
			const std::vector<uint8>& item = field.items[i];
			printf("%s    %s[%zu], type = ", indent.c_str(), field.name.c_str(), i);
			printCode(field.type);
			printf(", ");
			// An item that came through AddData or Unflatten can have any length whatever its type
			// code says, so the fixed-size cases compare the length before they read.
			auto fits = [&](size_t size) { return item.size() == size; };
			switch (field.type) {
				case B_BOOL_TYPE:
					if (fits(1))
						printf("%s\n", item[0] ? "true" : "false");
					else
						printf("(bad)\n");
					break;
				case B_INT8_TYPE:
					if (fits(1))
						printf("%d\n", (int8)item[0]);
					else
						printf("(bad)\n");
					break;
				case B_INT32_TYPE: {
					int32 v;
					if (fits(4)) {
						// The bytes are copied into a real int32 instead of being read through a
						// cast pointer, which would break the aliasing rules; the other numeric
						// cases do the same.
						memcpy(&v, item.data(), 4);
						printf("%" PRId32 "\n", v);
					} else
						printf("(bad)\n");
					break;
				}
				case B_INT64_TYPE: {
					int64 v;
					if (fits(8)) {
						memcpy(&v, item.data(), 8);
						printf("%" PRId64 "\n", v);
					} else
						printf("(bad)\n");
					break;
				}
				case B_FLOAT_TYPE: {
					float v;
					if (fits(4)) {
						memcpy(&v, item.data(), 4);
						printf("%g\n", v);
					} else
						printf("(bad)\n");
					break;
				}
				case B_STRING_TYPE:
					// %s would run past the end of an item without a zero byte, so such an item is
					// dumped in hex instead.
					if (IsTerminatedString(item))
						printf("string(\"%s\")\n", (const char*)item.data());
					else {
						printf("data(%zu bytes:", item.size());
						for (uint8 byte : item)
							printf(" %02x", byte);
						printf(")\n");
					}
					break;
				case B_MESSAGE_TYPE: {
					BMessage nested;
					// The depth test comes first, so at the limit the nested data is not even
					// decoded. Bytes that do not decode as a message fall through to the plain
					// size as well.
					if (depth < kMaxPrintDepth
						&& nested.Unflatten((const char*)item.data(), item.size()) == B_OK) {
						printf("%s", indent.c_str());
						nested._PrintToStream(depth + 1);
					} else
						printf("message(%zu bytes)\n", item.size());
					break;
				}
				default:
					printf("%zu bytes\n", item.size());
			}
		}
	}
	printf("%s}\n", indent.c_str());
}

ssize_t BMessage::FlattenedSize() const
{
	// The header takes 21 bytes: magic 4, version 1, then total size, what, current specifier and
	// field count at 4 each. A field adds 13 bytes plus its name, and an item 4 plus its data. One
	// int32 in a field named "a" gives 21 + 14 + 8 = 43.
	size_t size = sizeof(kFlatMagic) + 1 + 4 + 4 + 4 + 4;
	for (const Field& field : fFields) {
		size += 4 + 1 + 4 + field.name.size() + 4;
		for (const std::vector<uint8>& item : field.items)
			size += 4 + item.size();
	}
	return (ssize_t)size;
}

status_t BMessage::Flatten(char* buffer, ssize_t size) const
{
	// The buffer may be larger than needed. A refused call writes nothing to it, because the bytes
	// are first built in a separate vector.
	if (buffer == nullptr || size < FlattenedSize())
		return B_BAD_VALUE;
	std::vector<uint8> out;
	out.reserve(FlattenedSize());
	out.insert(out.end(), kFlatMagic, kFlatMagic + sizeof(kFlatMagic));
	out.push_back(kFlatVersion);
	PutUInt32(out, (uint32)FlattenedSize());
	PutUInt32(out, what);
	// With no current specifier the value is -1, written as 0xFFFFFFFF and turned back into -1 by
	// the cast in Unflatten.
	PutUInt32(out, (uint32)fCurrentSpecifier);
	PutUInt32(out, (uint32)fFields.size());
	for (const Field& field : fFields) {
		PutUInt32(out, field.type);
		out.push_back(field.fixedSize ? 1 : 0);
		PutUInt32(out, (uint32)field.name.size());
		out.insert(out.end(), field.name.begin(), field.name.end());
		PutUInt32(out, (uint32)field.items.size());
		for (const std::vector<uint8>& item : field.items) {
			PutUInt32(out, (uint32)item.size());
			out.insert(out.end(), item.begin(), item.end());
		}
	}
	memcpy(buffer, out.data(), out.size());
	return B_OK;
}

// Rebuilds the message from flat bytes, checking each length before using it. On failure the
// message is left empty with `what` 0, not with its old content. The buffer must not lie inside
// this message's own fields, since they are cleared before the first read. The reply state is not
// touched.
status_t BMessage::Unflatten(const char* buffer, ssize_t size)
{
	MakeEmpty();
	what = 0;
	if (buffer == nullptr || size < 0)
		return B_BAD_VALUE;

	Reader reader((const uint8*)buffer, (size_t)size);
	const uint8* magic;
	uint8 version;
	uint32 total, newWhat, current, fieldCount;
	// The tests run left to right and stop at the first failure, so each value is read before it
	// is judged. A buffer shorter than the recorded total is refused, while a longer one is
	// accepted.
	if (!reader.Bytes(sizeof(kFlatMagic), &magic)
		|| memcmp(magic, kFlatMagic, sizeof(kFlatMagic)) != 0 || !reader.UInt8(&version)
		|| version != kFlatVersion || !reader.UInt32(&total) || total > (uint64)size
		|| !reader.UInt32(&newWhat) || !reader.UInt32(&current) || !reader.UInt32(&fieldCount))
		return B_BAD_VALUE;

	// Fields are collected here and moved into the message at the end, so an error halfway does
	// not leave some of them behind.
	std::vector<Field> fields;
	for (uint32 f = 0; f < fieldCount; f++) {
		// Each field needs at least 13 bytes, so a huge count fails before any huge allocation.
		if (reader.Remaining() < 13)
			return B_BAD_VALUE;
		Field field;
		uint8 fixed;
		uint32 nameLength, itemCount;
		const uint8* name;
		if (!reader.UInt32(&field.type) || !reader.UInt8(&fixed) || !reader.UInt32(&nameLength)
			|| !reader.Bytes(nameLength, &name) || !reader.UInt32(&itemCount))
			return B_BAD_VALUE;
		field.fixedSize = fixed != 0;
		field.name.assign((const char*)name, nameLength);
		// Callers look fields up by C string, so a name with a zero byte inside could not be
		// found; AddData refuses an empty name too.
		if (field.name.empty() || field.name.find('\0') != std::string::npos)
			return B_BAD_VALUE;
		// Names must be unique, because lookup would not get past the first of two equal ones.
		for (const Field& other : fields) {
			if (other.name == field.name)
				return B_BAD_VALUE;
		}
		// Each item carries at least its 4-byte length, which bounds the count: with 10 bytes
		// left, 10 / 4 = 2, so a count of 3 is refused before any item is read.
		if (itemCount > reader.Remaining() / 4)
			return B_BAD_VALUE;
		for (uint32 i = 0; i < itemCount; i++) {
			uint32 itemSize;
			const uint8* bytes;
			if (!reader.UInt32(&itemSize) || !reader.Bytes(itemSize, &bytes))
				return B_BAD_VALUE;
			field.items.emplace_back(bytes, bytes + itemSize);
		}
		fields.push_back(std::move(field));
	}

	what = newWhat;
	fFields = std::move(fields);
	fCurrentSpecifier = (int32)current;
	return B_OK;
}

// ---- replies ----

bool BMessage::IsSourceWaiting() const
{
	// Without a reply target nobody can be waiting.
	return fReplyTarget != nullptr && fReplyTarget->IsWaiting();
}

bool BMessage::IsSourceRemote() const
{
	return fSourceRemote;
}

status_t BMessage::SendReply(uint32 command, BHandler* replyTo)
{
	// A local message is enough, since the overload below makes its own copy before passing it on.
	BMessage reply(command);
	return SendReply(&reply, replyTo);
}

status_t BMessage::SendReply(BMessage* reply, BHandler* replyTo, bigtime_t timeout)
{
	if (reply == nullptr)
		return B_BAD_VALUE;
	// Only a message that carries a reply target can be answered.
	if (fReplyTarget == nullptr)
		return B_BAD_REPLY;
	// A reply made as a copy of the message would carry the message's own return address: held
	// by the sender, it would keep that address, and so itself, alive for ever.
	BMessage answer(*reply);
	answer.fReplyTarget.reset();
	// The copy constructor brings this mark along from the message that was copied, and it
	// describes that message's source, not the answer's.
	answer.fSourceRemote = false;
	return fReplyTarget->Reply(answer, timeout);
}

// ---- specifiers ----

status_t BMessage::AddSpecifier(const char* property)
{
	if (property == nullptr)
		return B_BAD_VALUE;
	BMessage specifier(B_DIRECT_SPECIFIER);
	specifier.AddString("property", property);
	return AddSpecifier(&specifier);
}

status_t BMessage::AddSpecifier(const char* property, int32 index)
{
	if (property == nullptr)
		return B_BAD_VALUE;
	BMessage specifier(B_INDEX_SPECIFIER);
	specifier.AddString("property", property);
	specifier.AddInt32("index", index);
	return AddSpecifier(&specifier);
}

status_t BMessage::AddSpecifier(const char* property, int32 index, int32 range)
{
	// A negative range is refused, while the index is stored as given.
	if (property == nullptr || range < 0)
		return B_BAD_VALUE;
	BMessage specifier(B_RANGE_SPECIFIER);
	specifier.AddString("property", property);
	specifier.AddInt32("index", index);
	specifier.AddInt32("range", range);
	return AddSpecifier(&specifier);
}

status_t BMessage::AddSpecifier(const char* property, const char* name)
{
	if (property == nullptr || name == nullptr)
		return B_BAD_VALUE;
	BMessage specifier(B_NAME_SPECIFIER);
	specifier.AddString("property", property);
	specifier.AddString("name", name);
	return AddSpecifier(&specifier);
}

// Stores a flattened copy, so the caller keeps its specifier and later changes to it have no
// effect here.
status_t BMessage::AddSpecifier(const BMessage* specifier)
{
	if (specifier == nullptr)
		return B_BAD_VALUE;
	status_t status = AddMessage("specifiers", specifier);
	if (status != B_OK)
		return status;
	// The newest specifier is the current one, as on the platform: resolution works from the
	// last added towards the first.
	int32 count = 0;
	GetInfo("specifiers", nullptr, &count);
	// Counting after the add gives the new item's index: the second specifier makes the count 2
	// and the current index 1. This also holds after pops, as popped specifiers stay in the field
	// and are counted.
	fCurrentSpecifier = count - 1;
	return B_OK;
}

status_t BMessage::SetCurrentSpecifier(int32 index)
{
	int32 count = 0;
	type_code type;
	// A "specifiers" field of another type is treated like a missing one, because the items have
	// to be flattened messages.
	if (GetInfo("specifiers", &type, &count) != B_OK || type != B_MESSAGE_TYPE)
		return B_BAD_SCRIPT_SYNTAX;
	if (index < 0 || index >= count)
		return B_BAD_INDEX;
	fCurrentSpecifier = index;
	return B_OK;
}

status_t BMessage::GetCurrentSpecifier(int32* index, BMessage* specifier, int32* whatFound,
	const char** property) const
{
	// The index is reported even when the call then fails, so a caller can see -1 for "none
	// current".
	if (index != nullptr)
		*index = fCurrentSpecifier;
	if (fCurrentSpecifier < 0)
		return B_BAD_SCRIPT_SYNTAX;
	const Field* field = _FindField("specifiers");
	// The position is checked against the field again, because the two are stored separately and a
	// flattened message brings its own position, which Unflatten does not compare with the items.
	if (field == nullptr || field->type != B_MESSAGE_TYPE
		|| (size_t)fCurrentSpecifier >= field->items.size())
		return B_BAD_SCRIPT_SYNTAX;
	// A caller that wants just the index is spared the decoding.
	if (specifier == nullptr && whatFound == nullptr && property == nullptr)
		return B_OK;

	BMessage local;
	// Decoding needs a message to write to even if the caller asked for nothing but `whatFound`.
	// The caller's specifier must not be this message, whose fields would be cleared while the
	// item is being read.
	BMessage* target = specifier != nullptr ? specifier : &local;
	const std::vector<uint8>& item = field->items[fCurrentSpecifier];
	if (target->Unflatten((const char*)item.data(), item.size()) != B_OK)
		return B_BAD_SCRIPT_SYNTAX;
	if (whatFound != nullptr)
		*whatFound = (int32)target->what;
	if (property != nullptr) {
		// The text lives in the caller's specifier message; without one there is nowhere to keep it.
		*property = nullptr;
		if (target != &local)
			target->FindString("property", property);
	}
	return B_OK;
}

bool BMessage::HasSpecifiers() const
{
	return fCurrentSpecifier >= 0 && HasMessage("specifiers");
}

// Moves the position one back without removing the specifier. With two added it goes from 1 to 0
// to -1, and a further call gives B_BAD_VALUE. SetCurrentSpecifier can move it forward again.
status_t BMessage::PopSpecifier()
{
	if (fCurrentSpecifier < 0)
		return B_BAD_VALUE;
	fCurrentSpecifier--;
	return B_OK;
}

// ---- adding ----

status_t BMessage::AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
	bool isFixedSize, int32 count)
{
	if (name == nullptr || name[0] == '\0' || numBytes < 0 || (data == nullptr && numBytes > 0)
		|| type == B_ANY_TYPE)
		return B_BAD_VALUE;
	Field* field = _FindField(name);
	if (field == nullptr) {
		fFields.push_back(Field{name, type, isFixedSize, {}});
		field = &fFields.back();
		if (count > 1)
			field->items.reserve(count);
	} else {
		if (field->type != type)
			return B_BAD_TYPE;
		// Items of a fixed-size field all take the size of the first, so 8 bytes are refused where
		// the first item has 4. The empty check is needed because Unflatten accepts a field with
		// no items.
		if (field->fixedSize && !field->items.empty() && field->items[0].size() != (size_t)numBytes)
			return B_BAD_VALUE;
	}
	const uint8* bytes = (const uint8*)data;
	field->items.emplace_back(bytes, bytes + numBytes);
	return B_OK;
}

// Stores the value's own bytes, so the size is sizeof(T), which _FindValue requires when it reads
// the item back.
template <typename T>
status_t BMessage::_AddValue(const char* name, type_code type, const T& value)
{
	return AddData(name, type, &value, sizeof(T), true);
}

status_t BMessage::AddBool(const char* name, bool value)
{
	// Stored as one byte of 0 or 1, whatever size the compiler gives bool.
	uint8 byte = value ? 1 : 0;
	return AddData(name, B_BOOL_TYPE, &byte, 1);
}

status_t BMessage::AddInt8(const char* name, int8 value)
{
	return _AddValue(name, B_INT8_TYPE, value);
}
status_t BMessage::AddUInt8(const char* name, uint8 value)
{
	return _AddValue(name, B_UINT8_TYPE, value);
}
status_t BMessage::AddInt16(const char* name, int16 value)
{
	return _AddValue(name, B_INT16_TYPE, value);
}
status_t BMessage::AddUInt16(const char* name, uint16 value)
{
	return _AddValue(name, B_UINT16_TYPE, value);
}
status_t BMessage::AddInt32(const char* name, int32 value)
{
	return _AddValue(name, B_INT32_TYPE, value);
}
status_t BMessage::AddUInt32(const char* name, uint32 value)
{
	return _AddValue(name, B_UINT32_TYPE, value);
}
status_t BMessage::AddInt64(const char* name, int64 value)
{
	return _AddValue(name, B_INT64_TYPE, value);
}
status_t BMessage::AddUInt64(const char* name, uint64 value)
{
	return _AddValue(name, B_UINT64_TYPE, value);
}
status_t BMessage::AddFloat(const char* name, float value)
{
	return _AddValue(name, B_FLOAT_TYPE, value);
}
status_t BMessage::AddDouble(const char* name, double value)
{
	return _AddValue(name, B_DOUBLE_TYPE, value);
}

status_t BMessage::AddString(const char* name, const char* string)
{
	if (string == nullptr)
		return B_BAD_VALUE;
	// The terminating zero is stored too, as FindString hands out a pointer to these bytes and
	// refuses an item without one. "ab" takes 3 bytes, and the field is not fixed-size since
	// strings differ in length.
	return AddData(name, B_STRING_TYPE, string, strlen(string) + 1, false);
}

status_t BMessage::AddString(const char* name, const std::string& string)
{
	// Zero bytes inside the string are stored, but FindString's results end at the first of them.
	return AddData(name, B_STRING_TYPE, string.c_str(), string.size() + 1, false);
}

// Stores the address itself, not what it points to; the message neither owns nor keeps alive the
// object.
status_t BMessage::AddPointer(const char* name, const void* pointer)
{
	return _AddValue(name, B_POINTER_TYPE, pointer);
}

status_t BMessage::AddMessage(const char* name, const BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	// Flattening into a separate vector first means a message can even be added to itself: the
	// item holds its state from before the add.
	std::vector<uint8> flat = FlattenToVector(*message);
	return AddData(name, B_MESSAGE_TYPE, flat.data(), flat.size(), false);
}

status_t BMessage::AddRef(const char* name, const entry_ref* ref)
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	// The folder, a zero byte, the leaf name, a zero byte; an unset part is empty.
	std::string item = ref->directory != nullptr ? ref->directory : "";
	item += '\0';
	// A null part and an empty one are stored alike, and FindRef gives both back as null.
	item += ref->name != nullptr ? ref->name : "";
	item += '\0';
	return AddData(name, B_REF_TYPE, item.data(), (ssize_t)item.size(), false);
}

// ---- removing ----

status_t BMessage::RemoveData(const char* name, int32 index)
{
	if (name == nullptr || index < 0)
		return B_BAD_VALUE;
	for (auto it = fFields.begin(); it != fFields.end(); ++it) {
		if (it->name != name)
			continue;
		if ((size_t)index >= it->items.size())
			return B_BAD_INDEX;
		it->items.erase(it->items.begin() + index);
		// Removing the last item removes the field, so the name is then reported as not found and
		// may be added again with another type. The iterator is invalid after the erase, hence the
		// immediate return.
		if (it->items.empty())
			fFields.erase(it);
		return B_OK;
	}
	return B_NAME_NOT_FOUND;
}

status_t BMessage::RemoveName(const char* name)
{
	if (name == nullptr)
		return B_BAD_VALUE;
	for (auto it = fFields.begin(); it != fFields.end(); ++it) {
		if (it->name == name) {
			fFields.erase(it);
			return B_OK;
		}
	}
	return B_NAME_NOT_FOUND;
}

// ---- finding ----

status_t BMessage::FindData(const char* name, type_code type, int32 index, const void** data,
	ssize_t* numBytes) const
{
	if (data == nullptr)
		return B_BAD_VALUE;
	*data = nullptr;
	status_t error;
	const std::vector<uint8>* item = _FindItem(name, type, index, &error);
	if (item == nullptr)
		return error;
	*data = item->data();
	if (numBytes != nullptr)
		*numBytes = (ssize_t)item->size();
	return B_OK;
}

status_t BMessage::FindData(const char* name, type_code type, const void** data,
	ssize_t* numBytes) const
{
	return FindData(name, type, 0, data, numBytes);
}

template <typename T>
status_t BMessage::_FindValue(const char* name, type_code type, int32 index, T* value) const
{
	if (value == nullptr)
		return B_BAD_VALUE;
	status_t error;
	const std::vector<uint8>* item = _FindItem(name, type, index, &error);
	if (item == nullptr)
		return error;
	// AddData and Unflatten do not tie an item's length to its type code, so the size is checked
	// before the copy. On any error *value keeps its old content.
	if (item->size() != sizeof(T))
		return B_BAD_DATA;
	memcpy(value, item->data(), sizeof(T));
	return B_OK;
}

status_t BMessage::FindBool(const char* name, bool* value) const
{
	return FindBool(name, 0, value);
}
status_t BMessage::FindBool(const char* name, int32 index, bool* value) const
{
	// Read as a byte and then compared with zero, because copying a byte other than 0 or 1
	// straight into a bool would be undefined.
	uint8 byte = 0;
	status_t status = _FindValue(name, B_BOOL_TYPE, index, &byte);
	if (status == B_OK && value != nullptr)
		*value = byte != 0;
	return value == nullptr ? B_BAD_VALUE : status;
}

// Defines two finders for a type: one reads item 0, the other the given index. The C type has to
// be the one its adder stores, since _FindValue compares sizeof(Type) with the item's length.
#define TOVARIS_FIND_PAIR(Name, Type, Code) \
	status_t BMessage::Find##Name(const char* name, Type* value) const \
	{ \
		return _FindValue(name, Code, 0, value); \
	} \
	status_t BMessage::Find##Name(const char* name, int32 index, Type* value) const \
	{ \
		return _FindValue(name, Code, index, value); \
	}

TOVARIS_FIND_PAIR(Int8, int8, B_INT8_TYPE)
TOVARIS_FIND_PAIR(UInt8, uint8, B_UINT8_TYPE)
TOVARIS_FIND_PAIR(Int16, int16, B_INT16_TYPE)
TOVARIS_FIND_PAIR(UInt16, uint16, B_UINT16_TYPE)
TOVARIS_FIND_PAIR(Int32, int32, B_INT32_TYPE)
TOVARIS_FIND_PAIR(UInt32, uint32, B_UINT32_TYPE)
TOVARIS_FIND_PAIR(Int64, int64, B_INT64_TYPE)
TOVARIS_FIND_PAIR(UInt64, uint64, B_UINT64_TYPE)
TOVARIS_FIND_PAIR(Float, float, B_FLOAT_TYPE)
TOVARIS_FIND_PAIR(Double, double, B_DOUBLE_TYPE)
TOVARIS_FIND_PAIR(Pointer, void*, B_POINTER_TYPE)

#undef TOVARIS_FIND_PAIR

status_t BMessage::FindString(const char* name, const char** string) const
{
	return FindString(name, 0, string);
}

status_t BMessage::FindString(const char* name, int32 index, const char** string) const
{
	if (string == nullptr)
		return B_BAD_VALUE;
	*string = nullptr;
	status_t error;
	const std::vector<uint8>* item = _FindItem(name, B_STRING_TYPE, index, &error);
	if (item == nullptr)
		return error;
	// Bytes added through AddData or Unflatten may lack the zero, and callers would then read past
	// the item.
	if (!IsTerminatedString(*item))
		return B_BAD_DATA;
	*string = (const char*)item->data();
	return B_OK;
}

status_t BMessage::FindString(const char* name, std::string* string) const
{
	return FindString(name, 0, string);
}

status_t BMessage::FindString(const char* name, int32 index, std::string* string) const
{
	if (string == nullptr)
		return B_BAD_VALUE;
	// The text is copied, so unlike the pointer version the result outlives changes to the
	// message. On failure *string is not touched.
	const char* found;
	status_t status = FindString(name, index, &found);
	if (status == B_OK)
		*string = found;
	return status;
}

status_t BMessage::FindMessage(const char* name, BMessage* message) const
{
	return FindMessage(name, 0, message);
}

// A failed lookup leaves *message alone, but data that does not decode leaves it empty. It must
// not be this message itself, because Unflatten clears its target while the item is still needed.
status_t BMessage::FindMessage(const char* name, int32 index, BMessage* message) const
{
	if (message == nullptr)
		return B_BAD_VALUE;
	status_t error;
	const std::vector<uint8>* item = _FindItem(name, B_MESSAGE_TYPE, index, &error);
	if (item == nullptr)
		return error;
	return message->Unflatten((const char*)item->data(), item->size());
}

status_t BMessage::FindRef(const char* name, entry_ref* ref) const
{
	return FindRef(name, 0, ref);
}

status_t BMessage::FindRef(const char* name, int32 index, entry_ref* ref) const
{
	if (ref == nullptr)
		return B_BAD_VALUE;
	status_t error;
	const std::vector<uint8>* item = _FindItem(name, B_REF_TYPE, index, &error);
	if (item == nullptr)
		return error;
	// Exactly two zero-terminated parts, whatever came in from outside.
	const char* data = (const char*)item->data();
	size_t size = item->size();
	if (size == 0)
		return B_BAD_DATA;
	const void* first = memchr(data, '\0', size);
	if (first == nullptr)
		return B_BAD_DATA;
	size_t folderSize = (size_t)((const char*)first - data) + 1;
	// The second part's first zero must be the item's last byte. For "/a\0b\0" the size is 5 and
	// folderSize 3, and the zero at offset 4 matches size - 1. A single zero byte fails, as
	// nothing is left to search and memchr returns null.
	if (memchr(data + folderSize, '\0', size - folderSize) != data + size - 1)
		return B_BAD_DATA;
	// A part of size 1 is just its zero byte, meaning unset, and is passed as null. *ref is
	// assigned after all checks, so an error leaves it unchanged.
	entry_ref result(folderSize > 1 ? data : nullptr,
		size - folderSize > 1 ? data + folderSize : nullptr);
	*ref = result;
	return B_OK;
}

// ---- replacing ----

status_t BMessage::ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes)
{
	return ReplaceData(name, type, 0, data, numBytes);
}

// Overwrites an existing item and does not create one. With B_ANY_TYPE the field keeps its type
// whatever that is. In a fixed-size field the new data must be as long as the old item.
status_t BMessage::ReplaceData(const char* name, type_code type, int32 index, const void* data,
	ssize_t numBytes)
{
	if (numBytes < 0 || (data == nullptr && numBytes > 0))
		return B_BAD_VALUE;
	status_t error;
	if (_FindItem(name, type, index, &error) == nullptr)
		return error;
	// _FindItem succeeded, so the name is known to exist and this lookup cannot return null; it is
	// repeated to get a writable field.
	Field* field = _FindField(name);
	if (field->fixedSize && field->items[index].size() != (size_t)numBytes)
		return B_BAD_VALUE;
	const uint8* bytes = (const uint8*)data;
	field->items[index].assign(bytes, bytes + numBytes);
	return B_OK;
}

template <typename T>
status_t BMessage::_ReplaceValue(const char* name, type_code type, int32 index, const T& value)
{
	return ReplaceData(name, type, index, &value, sizeof(T));
}

status_t BMessage::ReplaceBool(const char* name, bool value)
{
	return ReplaceBool(name, 0, value);
}
status_t BMessage::ReplaceBool(const char* name, int32 index, bool value)
{
	uint8 byte = value ? 1 : 0;
	return ReplaceData(name, B_BOOL_TYPE, index, &byte, 1);
}
status_t BMessage::ReplaceInt8(const char* name, int8 value)
{
	return _ReplaceValue(name, B_INT8_TYPE, 0, value);
}
status_t BMessage::ReplaceInt16(const char* name, int16 value)
{
	return _ReplaceValue(name, B_INT16_TYPE, 0, value);
}
status_t BMessage::ReplaceInt32(const char* name, int32 value)
{
	return _ReplaceValue(name, B_INT32_TYPE, 0, value);
}
status_t BMessage::ReplaceInt32(const char* name, int32 index, int32 value)
{
	return _ReplaceValue(name, B_INT32_TYPE, index, value);
}
status_t BMessage::ReplaceInt64(const char* name, int64 value)
{
	return _ReplaceValue(name, B_INT64_TYPE, 0, value);
}
status_t BMessage::ReplaceFloat(const char* name, float value)
{
	return _ReplaceValue(name, B_FLOAT_TYPE, 0, value);
}
status_t BMessage::ReplaceDouble(const char* name, double value)
{
	return _ReplaceValue(name, B_DOUBLE_TYPE, 0, value);
}
status_t BMessage::ReplacePointer(const char* name, const void* pointer)
{
	return _ReplaceValue(name, B_POINTER_TYPE, 0, pointer);
}

status_t BMessage::ReplaceString(const char* name, const char* string)
{
	return ReplaceString(name, 0, string);
}

status_t BMessage::ReplaceString(const char* name, int32 index, const char* string)
{
	if (string == nullptr)
		return B_BAD_VALUE;
	// The length may change, because AddString creates its fields without the fixed-size flag.
	return ReplaceData(name, B_STRING_TYPE, index, string, strlen(string) + 1);
}

status_t BMessage::ReplaceMessage(const char* name, const BMessage* message)
{
	if (message == nullptr)
		return B_BAD_VALUE;
	std::vector<uint8> flat = FlattenToVector(*message);
	return ReplaceData(name, B_MESSAGE_TYPE, 0, flat.data(), flat.size());
}

// ---- presence and defaults ----

bool BMessage::HasData(const char* name, type_code type, int32 index) const
{
	status_t error;
	return _FindItem(name, type, index, &error) != nullptr;
}

bool BMessage::HasBool(const char* name, int32 index) const
{
	return HasData(name, B_BOOL_TYPE, index);
}
bool BMessage::HasInt32(const char* name, int32 index) const
{
	return HasData(name, B_INT32_TYPE, index);
}
bool BMessage::HasInt64(const char* name, int32 index) const
{
	return HasData(name, B_INT64_TYPE, index);
}
bool BMessage::HasString(const char* name, int32 index) const
{
	return HasData(name, B_STRING_TYPE, index);
}
bool BMessage::HasPointer(const char* name, int32 index) const
{
	return HasData(name, B_POINTER_TYPE, index);
}
bool BMessage::HasMessage(const char* name, int32 index) const
{
	return HasData(name, B_MESSAGE_TYPE, index);
}
bool BMessage::HasRef(const char* name, int32 index) const
{
	return HasData(name, B_REF_TYPE, index);
}

// The default stands in for any failure: a missing field, another type or an item of the wrong
// size. Callers that must tell these apart need FindBool. The other getters below work the same
// way.
bool BMessage::GetBool(const char* name, bool defaultValue) const
{
	bool value = false;
	return FindBool(name, &value) == B_OK ? value : defaultValue;
}

int32 BMessage::GetInt32(const char* name, int32 defaultValue) const
{
	int32 value = 0;
	return FindInt32(name, &value) == B_OK ? value : defaultValue;
}

int64 BMessage::GetInt64(const char* name, int64 defaultValue) const
{
	int64 value = 0;
	return FindInt64(name, &value) == B_OK ? value : defaultValue;
}

// On success the pointer leads into the message and ends with the item; otherwise it is the
// caller's own default, handed back unchanged.
const char* BMessage::GetString(const char* name, const char* defaultValue) const
{
	const char* value = nullptr;
	return FindString(name, &value) == B_OK ? value : defaultValue;
}

void* BMessage::GetPointer(const char* name, const void* defaultValue) const
{
	void* value = nullptr;
	return FindPointer(name, &value) == B_OK ? value : const_cast<void*>(defaultValue);
}
