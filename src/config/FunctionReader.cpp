#include "FunctionReader.h"

#include "ConfigScanner.h"

#include <KvStrings.h>

#include <cstring>
#include <new>

namespace {

void AppendField(FunctionNode* function, int16 type, const char* title, int32 value,
	const char* string)
{
	AddNode* field = new (std::nothrow) AddNode;
	if (field == nullptr)
		return;
	field->type = type;
	field->value = value;
	field->SetTitle(title);
	if (string != nullptr)
		field->SetString(string);
	function->dataFields.AddTail(field);
}

// The title argument of an Add... sub-command: the content of a quoted string, not trimmed.
const char* ReadFieldTitle(char** cursor, const char* message)
{
	char* content = nullptr;
	if (!IsQuotedString(NextToken(cursor), &content)) {
		ReportError(message);
		return nullptr;
	}
	return content;
}

void ReadAddBool(FunctionNode* function, char** cursor)
{
	const char* title = ReadFieldTitle(cursor,
		"AddBool should be given a title string as argument 1");
	const char* word = NextToken(cursor);
	int32 value = 0;
	if (strcmp(word, "true") == 0)
		value = 1;
	else if (strcmp(word, "false") != 0)
		ReportError("AddBool should be given a boolean as argument 2");
	if (!errorFlag)
		AppendField(function, AddNode::kBool, title, value, nullptr);
}

void ReadAddString(FunctionNode* function, char** cursor)
{
	const char* title = ReadFieldTitle(cursor,
		"AddString should be given a title string as argument 1");
	char* content = nullptr;
	if (!IsQuotedString(NextToken(cursor), &content))
		ReportError("AddString should be given a string as argument 2");
	if (!errorFlag)
		AppendField(function, AddNode::kString, title, 0, TrimBlanks(content));
}

void ReadAddInteger(FunctionNode* function, char** cursor, int16 type, const char* titleMessage,
	const char* valueMessage)
{
	const char* title = ReadFieldTitle(cursor, titleMessage);
	int32 value = 0;
	if (!ReadValue(NextToken(cursor), &value))
		ReportError(valueMessage);
	// No range check against 8 or 16 bits: the message gets the low bits when it is sent.
	if (!errorFlag)
		AppendField(function, type, title, value, nullptr);
}

void ReplaceString(char** field, const char* text)
{
	delete[] * field;
	*field = KvStrDup(text);
}

void ApplyDefaults(FunctionNode* function, bool sawSpecifier)
{
	if (errorFlag || currentConfiguration == nullptr)
		return;
	ConfigurationNode::Members& configuration = currentConfiguration->members;
	if (function->signature == nullptr && configuration.signature != nullptr)
		function->signature = KvStrDup(configuration.signature);
	if (sawSpecifier)
		return;
	for (const SpecifierNode* shared = configuration.specifiers.First(); shared != nullptr;
		 shared = shared->Next()) {
		SpecifierNode* copy = new (std::nothrow) SpecifierNode;
		if (copy == nullptr)
			return;
		if (shared->title != nullptr)
			copy->SetTitle(shared->title);
		if (shared->hasIndex) {
			copy->index = shared->index;
			copy->hasIndex = 1;
		} else if (shared->string != nullptr) {
			copy->SetString(shared->string);
		}
		function->specifiers.AddTail(copy);
	}
}

} // namespace

FunctionNode* ReadFunction(char* body, const char* label)
{
	FunctionNode* function = new (std::nothrow) FunctionNode;
	if (function == nullptr)
		return nullptr;
	function->SetTitle(label);
	bool sawSpecifier = false;

	char* cursor = body;
	char* token = NextToken(&cursor);
	if (strcmp(token, "Repeat") == 0) {
		function->repeat = 1;
		token = NextToken(&cursor);
	}

	if (strcmp(token, "SendMessage") == 0) {
		function->kind = FunctionNode::kSendMessage;
		int32 value = 0;
		if (ReadValue(NextToken(&cursor), &value))
			function->what = (uint32)value;
		else
			ReportError("SendMessage should get a value as first argument");

		for (;;) {
			token = NextToken(&cursor);
			if (token[0] == '\0')
				break;
			if (errorFlag)
				return function;

			if (strcmp(token, "AddBool") == 0) {
				ReadAddBool(function, &cursor);
			} else if (strcmp(token, "AddString") == 0) {
				ReadAddString(function, &cursor);
			} else if (strcmp(token, "AddInt8") == 0) {
				ReadAddInteger(function, &cursor, AddNode::kInt8,
					"AddInt8 should be given a title string as argument 1",
					"AddInt8 should be given a value as argument 2");
			} else if (strcmp(token, "AddInt16") == 0) {
				ReadAddInteger(function, &cursor, AddNode::kInt16,
					"AddInt16 should be given a title string as argument 1",
					"AddInt16 should be given a value as argument 2");
			} else if (strcmp(token, "AddInt32") == 0) {
				ReadAddInteger(function, &cursor, AddNode::kInt32,
					"AddInt32 should be given a title string as argument 1",
					"AddInt32 should be given a value as argument 2");
			} else if (strcmp(token, "MessageReceiver") == 0) {
				char* content = nullptr;
				if (IsQuotedString(NextToken(&cursor), &content))
					ReplaceString(&function->signature, TrimBlanks(content));
				else
					ReportError("MessageReceiver should be given a string as argument");
			} else if (strcmp(token, "Specifier") == 0) {
				// Entries are read straight from the line and need no blank between them.
				while (*cursor == '{') {
					SpecifierNode* specifier = ReadSpecifierEntry(&cursor);
					if (specifier != nullptr)
						function->specifiers.AddTail(specifier);
				}
				sawSpecifier = true;
			} else {
				ReportError("Invalid SendMessage sub command (%s)", token);
			}
		}
	} else if (strcmp(token, "Execute") == 0) {
		function->kind = FunctionNode::kExecute;
		// The whole rest of the line; quotes inside stay, so a command may quote its arguments.
		char* content = nullptr;
		if (IsQuotedString(cursor, &content))
			ReplaceString(&function->command, TrimBlanks(content));
		else
			ReportError("Execute should be given a string");
	} else if (strcmp(token, "Launch") == 0) {
		function->kind = FunctionNode::kLaunch;
		char* content = nullptr;
		if (IsQuotedString(cursor, &content))
			ReplaceString(&function->signature, TrimBlanks(content));
	} else {
		ReportError("Invalid function command (%s)", token);
	}

	ApplyDefaults(function, sawSpecifier);
	return function;
}
