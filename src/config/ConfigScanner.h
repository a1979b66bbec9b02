// The inside of the configuration reader: its shared state and the scanners that take a line apart
// in place, used by the grammar (ConfigReader.cpp) and the function lines (FunctionReader.h).
// Exposed for the reader's own tests; the rest of the program calls GetConfiguration only.
//
// A line is a modifiable string of at most 1023 characters. Scanners end tokens by writing NUL
// bytes into it and hand out pointers into it; a cursor passed by address marks where scanning
// goes on.
#pragma once

#include <ConfigurationNode.h>
#include <ScriptingTargetNode.h>
#include <SupportDefs.h>

enum {
	// Size of every line and name buffer of the reader.
	kConfigLineSize = 1024,
};

// The reader's state, one for all loads. lineNumber counts the lines handled so far, errorFlag is
// set by the first reported error and stops the load at its next check point, and
// currentConfiguration (not owned) is the configuration being filled, from which functions take
// their defaults.
extern int32 lineNumber;
extern bool errorFlag;
// The line of the last error reported, without its line break; emptied by each load.
extern char lastErrorText[kConfigLineSize + 32];
extern ConfigurationNode* currentConfiguration;

// Prints "Error at line <lineNumber>: <message>" on the standard error stream, sets errorFlag.
void ReportError(const char* message);
// The same with the message made from `format` and one string, cut to kConfigLineSize - 1 bytes.
void ReportError(const char* format, const char* argument);

// Copies `text` into `name` (kConfigLineSize bytes), cut to kConfigLineSize - 1 characters.
void CopyName(char* name, const char* text);

// Skips blanks (space, tab) at the start; cuts the text after its last non-blank character.
char* TrimBlanks(char* text);

// Splits the text at the cursor at its last "=": the trimmed text before it goes into `name`
// (kConfigLineSize bytes), the cursor moves right after the "=". False, with nothing changed,
// when there is no "=".
bool SplitAssignment(char** cursor, char* name);

// The next token at the cursor: a word up to the next space, or a string ("...") or character
// ('...') token with its quotes. Possibly empty at the end of the line.
char* NextToken(char** cursor);

// Whether `text` is a quoted string: first and last character a double quote (one double quote
// alone is the empty string). If so the last quote is overwritten and `content` points after the
// first one.
bool IsQuotedString(char* text, char** content);

// A character constant ('...') or a decimal number; false, with a message reported, when the
// token is neither.
bool ReadValue(char* token, int32* value);

// One entry {"title"}, {"title", "name"}, {"title", 'abcd'} or {"title", 12}. Null without
// consuming anything when the cursor shows no "{"; else the new detached node, owned by the
// caller, also when a message was reported (null only when no title was given or memory ran out).
SpecifierNode* ReadSpecifierEntry(char** cursor);
