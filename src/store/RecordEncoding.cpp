// The fixed blocks keep 4-byte slots where the string fields stand in the record; they carry
// nothing, are written as zero and are never looked at when reading.

#include "RecordEncoding.h"

#include "LittleEndian.h"
#include "StringItem.h"

#include <cstring>

namespace {

enum {
	kDataFieldBlockSize = 16,
	kSpecifierBlockSize = 16,
	kFunctionBlockSize = 20,
};

void Release(char** field)
{
	delete[] * field;
	*field = nullptr;
}

// A count below zero reads no items, and the reading goes on with what follows as if it were 0:
// the file format says so, and other writers may store -1 for an empty list.
bool ReadCount(BDataIO* stream, int32* count)
{
	*count = 0;
	return ReadInt32LE(stream, count);
}

// Records with a title and a string after their block.
bool SaveTitled(BDataIO* stream, const uint8* block, size_t size, const char* title,
	const char* string)
{
	bool blockWritten = WriteBytes(stream, block, size);
	bool titleWritten = SaveString(stream, title);
	bool stringWritten = SaveString(stream, string);
	return blockWritten && titleWritten && stringWritten;
}

bool LoadStrings(BDataIO* stream, char** title, char** string)
{
	bool titleRead = LoadString(stream, title);
	bool stringRead = LoadString(stream, string);
	return titleRead && stringRead;
}

} // namespace

bool SaveRecord(BDataIO* stream, const AddNode& record)
{
	uint8 block[kDataFieldBlockSize] = {};
	write_lendian_uint16(block + 8, (uint16)record.type);
	write_lendian_uint32(block + 12, (uint32)record.value);
	return SaveTitled(stream, block, sizeof(block), record.title, record.string);
}

bool LoadRecord(BDataIO* stream, AddNode* record)
{
	Release(&record->title);
	Release(&record->string);

	uint8 block[kDataFieldBlockSize];
	size_t got = ReadUpTo(stream, block, sizeof(block));
	if (got >= 10)
		record->type = (int16)read_lendian_uint16(block + 8);
	if (got >= 16)
		record->value = (int32)read_lendian_uint32(block + 12);
	bool stringsRead = LoadStrings(stream, &record->title, &record->string);
	return got == sizeof(block) && stringsRead;
}

bool SaveRecord(BDataIO* stream, const SpecifierNode& record)
{
	uint8 block[kSpecifierBlockSize] = {};
	write_lendian_uint32(block + 8, (uint32)record.index);
	block[12] = record.hasIndex;
	return SaveTitled(stream, block, sizeof(block), record.title, record.string);
}

bool LoadRecord(BDataIO* stream, SpecifierNode* record)
{
	Release(&record->title);
	Release(&record->string);

	uint8 block[kSpecifierBlockSize];
	size_t got = ReadUpTo(stream, block, sizeof(block));
	if (got >= 12)
		record->index = (int32)read_lendian_uint32(block + 8);
	if (got >= 13)
		record->hasIndex = block[12];
	bool stringsRead = LoadStrings(stream, &record->title, &record->string);
	return got == sizeof(block) && stringsRead;
}

bool SaveRecord(BDataIO* stream, const FunctionNode& record)
{
	uint8 block[kFunctionBlockSize] = {};
	write_lendian_uint32(block + 12, record.what);
	write_lendian_uint16(block + 16, (uint16)record.kind);
	block[18] = record.repeat;

	bool result = WriteBytes(stream, block, sizeof(block));
	if (!SaveString(stream, record.title))
		result = false;
	if (!SaveString(stream, record.command))
		result = false;
	if (!SaveString(stream, record.signature))
		result = false;

	if (!WriteInt32LE(stream, record.dataFields.HowMany()))
		result = false;
	for (const AddNode* field = record.dataFields.First(); field != nullptr && result;
		 field = field->Next()) {
		result = SaveRecord(stream, *field);
	}

	// The count of specifiers is written even after a failure, as the reader expects it there.
	if (!WriteInt32LE(stream, record.specifiers.HowMany()))
		result = false;
	for (const SpecifierNode* specifier = record.specifiers.First(); specifier != nullptr && result;
		 specifier = specifier->Next()) {
		result = SaveRecord(stream, *specifier);
	}
	return result;
}

bool LoadRecord(BDataIO* stream, FunctionNode* record)
{
	Release(&record->title);
	Release(&record->command);
	Release(&record->signature);

	uint8 block[kFunctionBlockSize];
	size_t got = ReadUpTo(stream, block, sizeof(block));
	if (got >= 16)
		record->what = read_lendian_uint32(block + 12);
	if (got >= 18)
		record->kind = (int16)read_lendian_uint16(block + 16);
	if (got >= 19)
		record->repeat = block[18];
	bool result = got == sizeof(block);
	if (!LoadString(stream, &record->title))
		result = false;
	if (!LoadString(stream, &record->command))
		result = false;
	if (!LoadString(stream, &record->signature))
		result = false;

	// A record that fails part-way stays in its list with what was read of it.
	int32 count;
	if (!ReadCount(stream, &count))
		result = false;
	for (; count > 0 && result; count--) {
		AddNode* field = new AddNode;
		result = LoadRecord(stream, field);
		record->dataFields.AddTail(field);
	}

	if (!ReadCount(stream, &count))
		result = false;
	for (; count > 0 && result; count--) {
		SpecifierNode* specifier = new SpecifierNode;
		result = LoadRecord(stream, specifier);
		record->specifiers.AddTail(specifier);
	}
	return result;
}

bool SaveRecord(BDataIO* stream, const ConnectionNode& record)
{
	bool fingerPrintWritten = WriteBytes(stream, record.fingerPrint, sizeof(record.fingerPrint));
	bool autoLaunchWritten = WriteBytes(stream, &record.autoLaunch, sizeof(record.autoLaunch));
	// Every binding of the table has a function; one without cannot be stored.
	bool functionWritten = record.function != nullptr && SaveRecord(stream, *record.function);
	return fingerPrintWritten && autoLaunchWritten && functionWritten;
}

bool LoadRecord(BDataIO* stream, ConnectionNode* record)
{
	delete record->function;
	record->function = new FunctionNode;

	// The key's bytes are each their own value; those read are kept even when the rest is cut.
	bool fingerPrintRead = ReadUpTo(stream, record->fingerPrint, sizeof(record->fingerPrint))
		== sizeof(record->fingerPrint);
	bool autoLaunchRead = ReadBytes(stream, &record->autoLaunch, sizeof(record->autoLaunch));
	bool functionRead = LoadRecord(stream, record->function);
	return fingerPrintRead && autoLaunchRead && functionRead;
}
