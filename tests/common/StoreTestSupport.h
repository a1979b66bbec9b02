// Golden bytes of bindings files and the records they hold, and helpers to move bytes through
// real files, shared by the tests of the record encoding and of tovaris-settings.
#pragma once

#include <ConnectionNode.h>
#include <File.h>
#include <FunctionNode.h>
#include <KvList.h>
#include <TestSupport.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace store_test {

// "05 00 6a" -> the three bytes; spaces and line breaks between the pairs are ignored.
inline std::string Hex(const char* text)
{
	std::string bytes;
	int high = -1;
	for (const char* c = text; *c != '\0'; c++) {
		int digit;
		if (*c >= '0' && *c <= '9')
			digit = *c - '0';
		else if (*c >= 'a' && *c <= 'f')
			digit = *c - 'a' + 10;
		else if (*c >= 'A' && *c <= 'F')
			digit = *c - 'A' + 10;
		else
			continue;
		if (high < 0) {
			high = digit;
		} else {
			bytes += (char)(high * 16 + digit);
			high = -1;
		}
	}
	return bytes;
}

inline std::string ToHex(const std::string& bytes)
{
	static const char kDigits[] = "0123456789abcdef";
	std::string text;
	for (unsigned char byte : bytes) {
		if (!text.empty())
			text += ' ';
		text += kDigits[byte >> 4];
		text += kDigits[byte & 15];
	}
	return text;
}

// The bytes a writer puts into a fresh file.
inline std::string Written(const tovaris_test::TempDir& folder,
	const std::function<bool(BFile*)>& write, bool* result = nullptr)
{
	std::string path = folder.File("written");
	BFile file(path.c_str(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
	bool ok = file.InitCheck() == B_OK && write(&file);
	if (result != nullptr)
		*result = ok;
	file.Unset();
	return tovaris_test::ReadFile(path);
}

// A file holding `bytes`, open for reading at its start.
inline std::unique_ptr<BFile> Reading(const tovaris_test::TempDir& folder, const std::string& bytes)
{
	std::string path = folder.Write("read", bytes);
	return std::make_unique<BFile>(path.c_str(), B_READ_ONLY);
}

// ---- golden examples ----

// An AddNode with title "x", no string, type 5 and value 7.
inline const std::string kAddNodeX = Hex("00 00 00 00 00 00 00 00" // slots
										 "05 00 00 00 07 00 00 00" // type, padding, value
										 "02 00 00 00 78 00" // "x"
										 "00 00 00 00"); // no string

// A function with three null strings and no data fields or specifiers, and the same wrapped in a
// binding with the fingerprint 01..06 and auto launch set.
inline const std::string kEmptyFunction = std::string(40, '\0');
inline const std::string kEmptyBinding = Hex("01 02 03 04 05 06 01") + kEmptyFunction;

// Files of an empty table: a settings file, and the startup file with its trailing byte.
inline const std::string kEmptySettingsFile = Hex("03 0c 5a 45 50 73 30 30 32 00 00 00 00 00");
inline const std::string kEmptyStartupFile = kEmptySettingsFile + Hex("01");

// The first 14 bytes of a file with two bindings.
inline const std::string kTwoBindingsHeader = Hex("03 0c 5a 45 50 73 30 30 32 00 02 00 00 00");

// A function using every field: "Play" sends 'PLAY' to application/x-vnd.Tst, repeating, with
// a Bool, a String and a negative Int32 field, an index specifier and a name specifier.
inline const std::string kPlayFunction = Hex(
	"00 00 00 00 00 00 00 00 00 00 00 00" // slots of title, command, signature
	"59 41 4c 50 01 00 01 00" // what 'PLAY', kind 1, repeat 1, padding
	"05 00 00 00 50 6c 61 79 00" // title "Play"
	"00 00 00 00" // no command
	"16 00 00 00 61 70 70 6c 69 63 61 74 69 6f 6e 2f 78 2d 76 6e 64 2e 54 73 74 00"
	"03 00 00 00" // three data fields
	"00 00 00 00 00 00 00 00 01 00 00 00 01 00 00 00"
	"03 00 00 00 6f 6e 00 00 00 00 00" // Bool "on" = 1
	"00 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00"
	"05 00 00 00 6e 61 6d 65 00 04 00 00 00 61 62 63 00" // String "name" = "abc"
	"00 00 00 00 00 00 00 00 05 00 00 00 fe ff ff ff"
	"02 00 00 00 6e 00 00 00 00 00" // Int32 "n" = -2
	"02 00 00 00" // two specifiers
	"00 00 00 00 00 00 00 00 03 00 00 00 01 00 00 00"
	"06 00 00 00 54 72 61 63 6b 00 00 00 00 00" // "Track" index 3
	"00 00 00 00 00 00 00 00 ff ff ff ff 00 00 00 00"
	"07 00 00 00 57 69 6e 64 6f 77 00 05 00 00 00 4d 61 69 6e 00"); // "Window" named "Main"

inline FunctionNode* NewPlayFunction()
{
	FunctionNode* function = new FunctionNode;
	function->SetTitle("Play");
	function->signature = new char[sizeof("application/x-vnd.Tst")];
	strcpy(function->signature, "application/x-vnd.Tst");
	function->what = 0x504c4159;
	function->kind = FunctionNode::kSendMessage;
	function->repeat = 1;

	AddNode* on = new AddNode;
	on->SetTitle("on");
	on->type = AddNode::kBool;
	on->value = 1;
	function->dataFields.AddTail(on);
	AddNode* name = new AddNode;
	name->SetTitle("name");
	name->SetString("abc");
	name->type = AddNode::kString;
	function->dataFields.AddTail(name);
	AddNode* number = new AddNode;
	number->SetTitle("n");
	number->type = AddNode::kInt32;
	number->value = -2;
	function->dataFields.AddTail(number);

	SpecifierNode* track = new SpecifierNode;
	track->SetTitle("Track");
	track->index = 3;
	track->hasIndex = 1;
	function->specifiers.AddTail(track);
	SpecifierNode* window = new SpecifierNode;
	window->SetTitle("Window");
	window->SetString("Main");
	function->specifiers.AddTail(window);
	return function;
}

// A binding that owns `function`.
inline ConnectionNode* NewBinding(const char* fingerPrint, uint8 autoLaunch, FunctionNode* function)
{
	ConnectionNode* binding = new ConnectionNode;
	memcpy(binding->fingerPrint, fingerPrint, ConnectionNode::kFingerPrintSize);
	binding->autoLaunch = autoLaunch;
	binding->function = function;
	return binding;
}

// Two bindings: key 01..06 with auto launch to "Play", key a0..a5 to a default function.
inline const std::string kTwoBindingsFile = kTwoBindingsHeader + Hex("01 02 03 04 05 06 01")
	+ kPlayFunction + Hex("a0 a1 a2 a3 a4 a5 00") + kEmptyFunction;

inline void AddTwoBindings(KvList<ConnectionNode>* table)
{
	table->AddTail(NewBinding("\x01\x02\x03\x04\x05\x06", 1, NewPlayFunction()));
	table->AddTail(NewBinding("\xa0\xa1\xa2\xa3\xa4\xa5", 0, new FunctionNode));
}

} // namespace store_test
