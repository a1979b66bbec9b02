// The configuration grammar: the top-level line loop, settings, tab headers and tab blocks.
#include "ConfigReader.h"

#include "ConfigScanner.h"
#include "FunctionReader.h"
#include "RFile.h"

#include <Errors.h>
#include <RegularFile.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

status_t sReadStatus = B_OK;

bool IsComment(const char* line)
{
	return line[0] == '/' && line[1] == '/';
}

// Counts one more line; a file of more than two thousand million lines keeps the last number.
void NextLineNumber()
{
	if (lineNumber < INT32_MAX)
		lineNumber++;
}

// A top-level setting: MessageReceiver, DefaultAutoStart or Specifiers.
void SetVariable(ConfigurationNode* configuration, char* name, char* value)
{
	name = TrimBlanks(name);
	value = TrimBlanks(value);

	if (strcmp(name, "MessageReceiver") == 0) {
		// The content is taken as it stands, blanks inside the quotes included.
		char* text = value;
		if (!IsQuotedString(value, &text)) {
			ReportError("MessageReceiver should be given a string");
			text = value;
		}
		configuration->SetString(&configuration->members.signature, text);
	} else if (strcmp(name, "DefaultAutoStart") == 0) {
		if (strcmp(value, "true") == 0)
			configuration->members.defaultAutoStart = true;
		else if (strcmp(value, "false") == 0)
			configuration->members.defaultAutoStart = false;
		else
			ReportError("DefaultAutoStart should be given a boolean (true or false");
		configuration->members.defaultAutoStartGiven = true;
	} else if (strcmp(name, "Specifiers") == 0) {
		configuration->members.specifiers.DeleteAll();
		char* cursor = value;
		// Each entry consumes at least its "{", so the loop ends; text after the last entry
		// that does not begin with "{" is ignored.
		while (*cursor == '{') {
			SpecifierNode* specifier = ReadSpecifierEntry(&cursor);
			if (specifier != nullptr)
				configuration->members.specifiers.AddTail(specifier);
		}
	} else {
		ReportError("Undefined variable (%s)", name);
	}
}

// Whether the line at the cursor is a header "Tab <label> {"; the label goes into `label`
// (kConfigLineSize bytes).
bool ReadTabHeader(char** cursor, char* label)
{
	const char* line = *cursor;
	if (strncmp(line, "Tab", 3) != 0 || (line[3] != ' ' && line[3] != '\t'))
		return false;

	CopyName(label, TrimBlanks(*cursor + 3));
	size_t length = strlen(label);
	if (length > 0 && label[length - 1] == '{') {
		label[length - 1] = '\0';
		// Blanks are gone from the front already; this removes those before the brace.
		TrimBlanks(label);
		return true;
	}
	ReportError("Tab definition is missing a { at the end of line!");
	return false;
}

// The lines of a tab block up to "}" or the end of the file, as a new detached tab owned by the
// caller; null only when memory runs out.
TabNode* ReadTab(const char* label, RFile* file)
{
	TabNode* tab = new (std::nothrow) TabNode(label);
	if (tab == nullptr)
		return nullptr;

	char line[kConfigLineSize];
	char name[kConfigLineSize];
	while (!errorFlag && file->ReadString(line, sizeof(line))) {
		NextLineNumber();
		char* cursor = TrimBlanks(line);
		if (SplitAssignment(&cursor, name)) {
			FunctionNode* function = ReadFunction(cursor, name);
			if (function != nullptr)
				tab->members.functions.AddTail(function);
		} else if (strcmp(cursor, "}") == 0) {
			break;
		} else if (cursor[0] != '\0' && !IsComment(cursor)) {
			ReportError("Syntax error");
		}
	}
	// Also at the end of the file without "}", which is not an error.
	return tab;
}

} // namespace

bool GetConfiguration(ConfigurationNode* node, const char* path, TabReceiver* receiver)
{
	RFile file;
	lineNumber = 0;
	errorFlag = false;
	lastErrorText[0] = '\0';
	currentConfiguration = node;

	sReadStatus = B_OK;
	if (node == nullptr || path == nullptr || path[0] == '\0')
		sReadStatus = B_BAD_VALUE;
	else if (!file.InitBuff())
		sReadStatus = B_NO_MEMORY;
	else
		sReadStatus = file.SetTo(path, B_READ_ONLY);
	// Only a regular file: a FIFO would block the reader and a device like /dev/zero would give
	// lines for ever.
	if (sReadStatus == B_OK)
		sReadStatus = check_regular_file(file);
	off_t size = 0;
	if (sReadStatus == B_OK && file.GetSize(&size) == B_OK && size > kMaxConfigurationFileSize)
		sReadStatus = status_from_errno(EFBIG);
	file.readLimit = kMaxConfigurationFileSize;
	if (sReadStatus == B_OK) {
		char line[kConfigLineSize];
		char name[kConfigLineSize];
		while (!errorFlag && file.ReadString(line, sizeof(line))) {
			NextLineNumber();
			char* cursor = TrimBlanks(line);
			if (SplitAssignment(&cursor, name)) {
				SetVariable(node, name, cursor);
			} else if (ReadTabHeader(&cursor, name)) {
				TabNode* tab = ReadTab(name, &file);
				if (tab != nullptr && receiver != nullptr)
					receiver->TakeTab(tab);
				else if (tab != nullptr)
					node->members.tabs.AddTail(tab);
			} else if (cursor[0] != '\0' && !IsComment(cursor)) {
				ReportError("Syntax error");
			}
		}
	}

	if (file.overLimit)
		sReadStatus = status_from_errno(EFBIG);
	if (sReadStatus == status_from_errno(EFBIG))
		fprintf(stderr, "%s: %s\n", path, strerror_reading(sReadStatus));
	currentConfiguration = nullptr;
	return lineNumber > 0 && !errorFlag && sReadStatus == B_OK;
}

bool GetConfiguration(ConfigurationNode* node, const char* path)
{
	return GetConfiguration(node, path, nullptr);
}

status_t LastConfigurationReadStatus()
{
	return sReadStatus;
}

const char* LastConfigurationError()
{
	return lastErrorText;
}

ConfigurationNode* GetConfiguration(const char* path)
{
	ConfigurationNode* node = new (std::nothrow) ConfigurationNode;
	if (node == nullptr)
		return nullptr;
	if (GetConfiguration(node, path))
		return node;
	delete node;
	return nullptr;
}
