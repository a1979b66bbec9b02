// The scanning shared by the configuration reader: error report, blanks, assignments, tokens,
// values and specifier entries. There are no escape sequences anywhere in the language.
#include "ConfigScanner.h"

#include <KvStrings.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

int32 lineNumber = 0;
bool errorFlag = false;
ConfigurationNode* currentConfiguration = nullptr;

namespace {

bool IsBlank(char c)
{
	return c == ' ' || c == '\t';
}

char* SkipBlanks(char* text)
{
	while (IsBlank(*text))
		text++;
	return text;
}

bool IsDigit(char c)
{
	return c >= '0' && c <= '9';
}

// The value of the characters of a constant like 'BSET': each byte, taken as a signed 8-bit
// number, is added to the value shifted by 8 bits, wrapping in 32 bits, so only the last four
// characters survive.
int32 CharacterValue(const char* characters)
{
	uint32 value = 0;
	for (const char* c = characters; *c != '\0'; c++)
		value = (value << 8) + (uint32)(int32)(int8)*c;
	return (int32)value;
}

// strtol in base 10 with the limits of a 32-bit long, which the file format was made with.
int32 DecimalValue(const char* text)
{
	long value = strtol(text, nullptr, 10);
	if (value > INT32_MAX)
		return INT32_MAX;
	if (value < INT32_MIN)
		return INT32_MIN;
	return (int32)value;
}

// Past one optional sign and all decimal digits.
char* SkipNumber(char* text)
{
	if (*text == '+' || *text == '-')
		text++;
	while (IsDigit(*text))
		text++;
	return text;
}

// A string or character token: `quote` opens it, the next one closes it.
char* QuotedToken(char* token, char** cursor, char quote, const char* gluedMessage)
{
	char* close = strchr(token + 1, quote);
	if (close == nullptr) {
		// The rest of the line; the caller finds out that it is not a proper token.
		*cursor = token + strlen(token);
		return token;
	}
	char after = close[1];
	if (after == '\0') {
		*cursor = close + 1;
	} else if (IsBlank(after)) {
		close[1] = '\0';
		*cursor = close + 2;
	} else {
		// The token is not cut and runs on to the end of the line.
		ReportError(gluedMessage);
		*cursor = close + 1;
	}
	return token;
}

} // namespace

char lastErrorText[kConfigLineSize + 32] = "";

void ReportError(const char* message)
{
	snprintf(lastErrorText, sizeof(lastErrorText), "Error at line %ld: %s", (long)lineNumber,
		message);
	fprintf(stderr, "%s\n", lastErrorText);
	errorFlag = true;
}

void ReportError(const char* format, const char* argument)
{
	char message[kConfigLineSize];
	snprintf(message, sizeof(message), format, argument);
	ReportError(message);
}

void CopyName(char* name, const char* text)
{
	size_t length = strnlen(text, kConfigLineSize - 1);
	memcpy(name, text, length);
	name[length] = '\0';
}

char* TrimBlanks(char* text)
{
	text = SkipBlanks(text);
	char* end = text + strlen(text);
	while (end > text && IsBlank(end[-1]))
		end--;
	*end = '\0';
	return text;
}

bool SplitAssignment(char** cursor, char* name)
{
	char* sign = strrchr(*cursor, '=');
	if (sign == nullptr)
		return false;
	*sign = '\0';
	CopyName(name, TrimBlanks(*cursor));
	*cursor = sign + 1;
	return true;
}

char* NextToken(char** cursor)
{
	char* token = TrimBlanks(*cursor);
	if (*token == '\0') {
		*cursor = token;
		return token;
	}

	if (*token == '"') {
		QuotedToken(token, cursor, '"', "No space after string ends (\")");
	} else if (*token == '\'') {
		QuotedToken(token, cursor, '\'', "No space after character value ends (')");
	} else {
		// Only the space ends a word: a tab inside it is part of it.
		char* space = strchr(token, ' ');
		if (space != nullptr) {
			*space = '\0';
			*cursor = space + 1;
		} else {
			*cursor = token + strlen(token);
		}
	}

	token = TrimBlanks(token);
	*cursor = SkipBlanks(*cursor);
	return token;
}

bool IsQuotedString(char* text, char** content)
{
	size_t length = strlen(text);
	if (length == 0 || text[0] != '"' || text[length - 1] != '"')
		return false;
	// For a lone quote this overwrites the opening quote, and the content is the empty string
	// after it.
	text[length - 1] = '\0';
	*content = text + 1;
	return true;
}

bool ReadValue(char* token, int32* value)
{
	bool valid = true;
	if (*token == '\'') {
		char* characters = token + 1;
		char* close = strchr(characters, '\'');
		if (close != nullptr) {
			*close = '\0';
			if (*TrimBlanks(close + 1) != '\0') {
				ReportError("Garbage after character value (after the ending ')");
				valid = false;
			}
		} else {
			ReportError("Character value not ended (missing a ')");
			valid = false;
		}
		*value = CharacterValue(characters);
		return valid;
	}

	*value = DecimalValue(token);
	if (*TrimBlanks(SkipNumber(token)) != '\0') {
		ReportError("Invalid value");
		valid = false;
	}
	return valid;
}

SpecifierNode* ReadSpecifierEntry(char** cursor)
{
	char* position = *cursor;
	if (*position != '{')
		return nullptr;

	position = SkipBlanks(position + 1);
	if (*position != '"') {
		ReportError("Every specifier must get a title (string) as first argument");
		*cursor = position;
		return nullptr;
	}

	char* title = position + 1;
	char* close = strchr(title, '"');
	if (close != nullptr) {
		*close = '\0';
		position = close + 1;
	} else {
		ReportError("Title string not ended");
		position = title + strlen(title);
	}
	position = SkipBlanks(position);

	const char* name = nullptr;
	bool hasIndex = false;
	int32 index = -1;
	if (*position == ',') {
		position = SkipBlanks(position + 1);
		if (*position == '"') {
			name = position + 1;
			close = strchr(position + 1, '"');
			if (close != nullptr) {
				*close = '\0';
				position = SkipBlanks(close + 1);
			} else {
				ReportError("Name (second string in specifier entry) not ended");
				position += strlen(position);
			}
		} else if (*position == '\'') {
			char* characters = position + 1;
			close = strchr(characters, '\'');
			if (close != nullptr) {
				*close = '\0';
				position = SkipBlanks(close + 1);
			} else {
				ReportError("Character value not ended (missing a ')");
				position += strlen(position);
			}
			index = CharacterValue(characters);
			hasIndex = true;
		} else if (*position == '}') {
			ReportError("Nothing between the comma (,) and the end of entry (})");
		} else {
			// Text that is no number gives 0 and is left for the test of the closing brace.
			index = DecimalValue(position);
			hasIndex = true;
			position = SkipBlanks(SkipNumber(position));
		}
		if (*position == '}')
			position = SkipBlanks(position + 1);
		else
			ReportError("Garbage in the end of a specifier entry");
	} else if (*position == '}') {
		position = SkipBlanks(position + 1);
	} else {
		ReportError("Garbage after title string");
	}

	if (*position == ',')
		position = SkipBlanks(position + 1);
	*cursor = position;

	SpecifierNode* specifier = new (std::nothrow) SpecifierNode;
	if (specifier == nullptr)
		return nullptr;
	specifier->SetTitle(title);
	if (hasIndex) {
		specifier->index = index;
		specifier->hasIndex = 1;
	} else if (name != nullptr) {
		specifier->SetString(name);
	}
	return specifier;
}
