// A message: a command code (`what`) and named fields, each holding one or more items of one
// type, as on the platform. Messages are copied by value when posted.
#pragma once

#include <AppDefs.h>
#include <OS.h>
#include <SupportDefs.h>
#include <TypeConstants.h>

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

class BHandler;
class BLooper;
class BMessenger;
struct entry_ref;

namespace BPrivate {
class ReplyTarget;
class RosterServer;
} // namespace BPrivate

class BMessage {
public:
	uint32 what = 0;

	BMessage();
	explicit BMessage(uint32 what);
	BMessage(const BMessage& other);
	virtual ~BMessage();
	BMessage& operator=(const BMessage& other);

	// Field information
	status_t GetInfo(type_code typeRequested, int32 index, char** nameFound, type_code* typeFound,
		int32* countFound = nullptr) const;
	status_t GetInfo(const char* name, type_code* typeFound, int32* countFound = nullptr) const;
	status_t GetInfo(const char* name, type_code* typeFound, bool* fixedSize) const;
	int32 CountNames(type_code type) const;
	bool IsEmpty() const;
	status_t MakeEmpty();
	status_t Rename(const char* oldName, const char* newName);
	void PrintToStream() const;

	// Delivery
	bool WasDelivered() const { return fDelivered; }
	// True while a sender waits for the reply to this message, or a handler it named does.
	bool IsSourceWaiting() const;
	// True for a message that came from another program.
	bool IsSourceRemote() const;
	// Answers the sender that waits for a reply, or the handler it named to receive it (across
	// programs or within this one). Once per message: a second reply gives B_DUPLICATE_REPLY. A
	// message dropped without a reply answers B_NO_REPLY by itself. A message sent without a
	// reply handler and without waiting has no one to answer (B_BAD_REPLY); this call's
	// `replyTo` is not carried. A reply to another program never
	// waits, whatever `timeout` says: it is queued on the connection, and a program that leaves
	// its replies unread is dropped (B_BAD_PORT_ID).
	status_t SendReply(uint32 command, BHandler* replyTo = nullptr);
	status_t SendReply(BMessage* reply, BHandler* replyTo = nullptr,
		bigtime_t timeout = B_INFINITE_TIMEOUT);
	bool WasDropped() const { return false; }

	// Flattening, in the kits' own versioned little-endian format.
	ssize_t FlattenedSize() const;
	status_t Flatten(char* buffer, ssize_t size) const;
	// Every length inside `buffer` is checked against `size`; B_BAD_VALUE for anything malformed,
	// and the message is left empty.
	status_t Unflatten(const char* buffer, ssize_t size);

	// Scripting specifiers, stored as the platform's protocol defines them: nested messages in the
	// field "specifiers", with "property", "index", "range" and "name".
	status_t AddSpecifier(const char* property);
	status_t AddSpecifier(const char* property, int32 index);
	status_t AddSpecifier(const char* property, int32 index, int32 range);
	status_t AddSpecifier(const char* property, const char* name);
	status_t AddSpecifier(const BMessage* specifier);
	status_t SetCurrentSpecifier(int32 index);
	status_t GetCurrentSpecifier(int32* index, BMessage* specifier = nullptr, int32* what = nullptr,
		const char** property = nullptr) const;
	bool HasSpecifiers() const;
	status_t PopSpecifier();

	// Adding data
	status_t AddData(const char* name, type_code type, const void* data, ssize_t numBytes,
		bool isFixedSize = true, int32 count = 1);
	status_t AddBool(const char* name, bool value);
	status_t AddInt8(const char* name, int8 value);
	status_t AddUInt8(const char* name, uint8 value);
	status_t AddInt16(const char* name, int16 value);
	status_t AddUInt16(const char* name, uint16 value);
	status_t AddInt32(const char* name, int32 value);
	status_t AddUInt32(const char* name, uint32 value);
	status_t AddInt64(const char* name, int64 value);
	status_t AddUInt64(const char* name, uint64 value);
	status_t AddFloat(const char* name, float value);
	status_t AddDouble(const char* name, double value);
	status_t AddString(const char* name, const char* string);
	status_t AddString(const char* name, const std::string& string);
	status_t AddPointer(const char* name, const void* pointer);
	status_t AddMessage(const char* name, const BMessage* message);
	// Kept as its folder and leaf name, so the ref survives flattening.
	status_t AddRef(const char* name, const entry_ref* ref);

	// Removing data
	status_t RemoveData(const char* name, int32 index = 0);
	status_t RemoveName(const char* name);

	// Finding data. A string item without a terminating zero byte is refused (B_BAD_DATA) rather
	// than read past its end.
	status_t FindData(const char* name, type_code type, int32 index, const void** data,
		ssize_t* numBytes) const;
	status_t FindData(const char* name, type_code type, const void** data, ssize_t* numBytes) const;
	status_t FindBool(const char* name, bool* value) const;
	status_t FindBool(const char* name, int32 index, bool* value) const;
	status_t FindInt8(const char* name, int8* value) const;
	status_t FindInt8(const char* name, int32 index, int8* value) const;
	status_t FindUInt8(const char* name, uint8* value) const;
	status_t FindUInt8(const char* name, int32 index, uint8* value) const;
	status_t FindInt16(const char* name, int16* value) const;
	status_t FindInt16(const char* name, int32 index, int16* value) const;
	status_t FindUInt16(const char* name, uint16* value) const;
	status_t FindUInt16(const char* name, int32 index, uint16* value) const;
	status_t FindInt32(const char* name, int32* value) const;
	status_t FindInt32(const char* name, int32 index, int32* value) const;
	status_t FindUInt32(const char* name, uint32* value) const;
	status_t FindUInt32(const char* name, int32 index, uint32* value) const;
	status_t FindInt64(const char* name, int64* value) const;
	status_t FindInt64(const char* name, int32 index, int64* value) const;
	status_t FindUInt64(const char* name, uint64* value) const;
	status_t FindUInt64(const char* name, int32 index, uint64* value) const;
	status_t FindFloat(const char* name, float* value) const;
	status_t FindFloat(const char* name, int32 index, float* value) const;
	status_t FindDouble(const char* name, double* value) const;
	status_t FindDouble(const char* name, int32 index, double* value) const;
	status_t FindString(const char* name, const char** string) const;
	status_t FindString(const char* name, int32 index, const char** string) const;
	status_t FindString(const char* name, std::string* string) const;
	status_t FindString(const char* name, int32 index, std::string* string) const;
	status_t FindPointer(const char* name, void** pointer) const;
	status_t FindPointer(const char* name, int32 index, void** pointer) const;
	status_t FindMessage(const char* name, BMessage* message) const;
	status_t FindMessage(const char* name, int32 index, BMessage* message) const;
	status_t FindRef(const char* name, entry_ref* ref) const;
	status_t FindRef(const char* name, int32 index, entry_ref* ref) const;

	// Replacing data
	status_t ReplaceData(const char* name, type_code type, const void* data, ssize_t numBytes);
	status_t ReplaceData(const char* name, type_code type, int32 index, const void* data,
		ssize_t numBytes);
	status_t ReplaceBool(const char* name, bool value);
	status_t ReplaceBool(const char* name, int32 index, bool value);
	status_t ReplaceInt8(const char* name, int8 value);
	status_t ReplaceInt16(const char* name, int16 value);
	status_t ReplaceInt32(const char* name, int32 value);
	status_t ReplaceInt32(const char* name, int32 index, int32 value);
	status_t ReplaceInt64(const char* name, int64 value);
	status_t ReplaceFloat(const char* name, float value);
	status_t ReplaceDouble(const char* name, double value);
	status_t ReplaceString(const char* name, const char* string);
	status_t ReplaceString(const char* name, int32 index, const char* string);
	status_t ReplacePointer(const char* name, const void* pointer);
	status_t ReplaceMessage(const char* name, const BMessage* message);

	// Presence, and lookups with a default
	bool HasData(const char* name, type_code type, int32 index = 0) const;
	bool HasBool(const char* name, int32 index = 0) const;
	bool HasInt32(const char* name, int32 index = 0) const;
	bool HasInt64(const char* name, int32 index = 0) const;
	bool HasString(const char* name, int32 index = 0) const;
	bool HasPointer(const char* name, int32 index = 0) const;
	bool HasMessage(const char* name, int32 index = 0) const;
	bool HasRef(const char* name, int32 index = 0) const;
	bool GetBool(const char* name, bool defaultValue = false) const;
	int32 GetInt32(const char* name, int32 defaultValue) const;
	int64 GetInt64(const char* name, int64 defaultValue) const;
	const char* GetString(const char* name, const char* defaultValue = nullptr) const;
	void* GetPointer(const char* name, const void* defaultValue = nullptr) const;

private:
	friend class BLooper;
	friend class BMessenger;
	friend class BApplication;
	friend class BPrivate::RosterServer;

	struct Field {
		std::string name;
		type_code type = 0;
		bool fixedSize = true;
		std::vector<std::vector<uint8>> items;
	};

	Field* _FindField(const char* name);
	const Field* _FindField(const char* name) const;
	const std::vector<uint8>* _FindItem(const char* name, type_code type, int32 index,
		status_t* error) const;
	template <typename T>
	status_t _FindValue(const char* name, type_code type, int32 index, T* value) const;
	template <typename T>
	status_t _AddValue(const char* name, type_code type, const T& value);
	template <typename T>
	status_t _ReplaceValue(const char* name, type_code type, int32 index, const T& value);
	void _PrintToStream(int depth) const;

	std::vector<Field> fFields;
	int32 fCurrentSpecifier = -1;

	// Local delivery: set by the looper or messenger that queues a copy.
	BHandler* fTarget = nullptr;
	int32 fTargetToken = -1;
	bool fPreferredTarget = false;
	BHandler* fReplyHandler = nullptr;
	BLooper* fReplyLooper = nullptr;
	bool fDelivered = false;
	// Shared by the copies of a message that expects a reply; the first reply wins.
	std::shared_ptr<BPrivate::ReplyTarget> fReplyTarget;
	// Set on the copy a looper delivered, and never copied: its deletion without a reply answers
	// B_NO_REPLY even while other copies (kept by a handler, say) live on.
	bool fHoldsReply = false;
	// Came from another program; copies keep it.
	bool fSourceRemote = false;
};
