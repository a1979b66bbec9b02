#include "BindingsJson.h"

#include <FunctionJson.h>
#include <JsonReader.h>
#include <JsonWriter.h>
#include <StringCopy.h>
#include <StringItem.h>

#include <cstdio>
#include <cstring>

std::string BindingsToJson(const KvList<ConnectionNode>& bindings, bool complete,
	const uint8* minimized)
{
	JsonWriter writer;
	writer.BeginObject();
	writer.Key("bindings");
	writer.BeginArray();
	for (const ConnectionNode* binding = bindings.First(); binding != nullptr;
		 binding = binding->Next()) {
		char fingerPrint[2 * ConnectionNode::kFingerPrintSize + 1];
		for (int i = 0; i < ConnectionNode::kFingerPrintSize; i++)
			snprintf(fingerPrint + 2 * i, 3, "%02x", binding->fingerPrint[i]);
		writer.BeginObject();
		writer.Key("fingerPrint");
		writer.String(fingerPrint);
		writer.Key("autoLaunch");
		writer.Bool(binding->autoLaunch != 0);
		writer.Key("function");
		if (binding->function != nullptr)
			WriteFunctionJson(writer, *binding->function);
		else
			writer.Null();
		writer.EndObject();
	}
	writer.EndArray();
	writer.Key("complete");
	writer.Bool(complete);
	writer.Key("minimized");
	if (minimized != nullptr)
		writer.Bool(*minimized != 0);
	else
		writer.Null();
	writer.EndObject();
	return writer.Text();
}

namespace {

// ---- the shape ----

class ShapeReader {
public:
	const std::string& Error() const { return fError; }

	bool Document(const JsonValue& root, KvList<ConnectionNode>* bindings)
	{
		const JsonValue* list;
		const JsonValue* complete;
		const JsonValue* minimized;
		if (!_Members(root, "the document", {"bindings", "complete", "minimized"}, {"bindings"},
				{&list, &complete, &minimized}))
			return false;
		if (complete != nullptr && complete->kind != JsonValue::kBool)
			return _Fail("complete", "expected true or false");
		if (minimized != nullptr && minimized->kind != JsonValue::kBool
			&& minimized->kind != JsonValue::kNull)
			return _Fail("minimized", "expected true, false or null");
		if (list->kind != JsonValue::kArray)
			return _Fail("bindings", "expected an array");

		// The table is built apart, so that a refusal adds nothing to `bindings`.
		KvList<ConnectionNode> table;
		for (size_t i = 0; i < list->items.size(); i++) {
			ConnectionNode* binding = new ConnectionNode;
			table.AddTail(binding);
			if (!_Binding(list->items[i], "bindings[" + std::to_string(i) + "]", binding))
				return false;
		}
		while (ConnectionNode* binding = table.First()) {
			binding->Remove();
			bindings->AddTail(binding);
		}
		return true;
	}

private:
	bool _Fail(const std::string& path, const std::string& what)
	{
		fError = path + ": " + what;
		return false;
	}

	// Looks up the members of an object: every key must be one of `names`, none may repeat, and
	// every key of `required` must be there. `found` receives one pointer per name, null where the
	// member is absent.
	bool _Members(const JsonValue& object, const std::string& path,
		std::initializer_list<const char*> names, std::initializer_list<const char*> required,
		std::initializer_list<const JsonValue**> found)
	{
		if (object.kind != JsonValue::kObject)
			return _Fail(path, "expected an object");
		for (const JsonValue** slot : found)
			*slot = nullptr;
		for (const JsonValue& value : object.items) {
			const std::string& key = value.key;
			size_t index = 0;
			for (const char* name : names) {
				if (key == name)
					break;
				index++;
			}
			if (index == names.size())
				return _Fail(path, "unknown key \"" + key + "\"");
			const JsonValue** slot = found.begin()[index];
			if (*slot != nullptr)
				return _Fail(path, "duplicate key \"" + key + "\"");
			*slot = &value;
		}
		for (const char* name : required) {
			size_t index = 0;
			for (const char* candidate : names) {
				if (strcmp(candidate, name) == 0)
					break;
				index++;
			}
			if (*found.begin()[index] == nullptr)
				return _Fail(path, std::string("missing \"") + name + "\"");
		}
		return true;
	}

	bool _Bool(const JsonValue& value, const std::string& path, uint8* out)
	{
		if (value.kind != JsonValue::kBool)
			return _Fail(path, "expected true or false");
		*out = value.boolean ? 1 : 0;
		return true;
	}

	bool _Integer(const JsonValue& value, const std::string& path, int64 minimum, int64 maximum,
		int64* out)
	{
		bool inRange = value.kind == JsonValue::kInteger
			&& (value.negative ? value.integer >= minimum
							   : value.unsignedInteger <= (uint64)maximum);
		if (!inRange) {
			return _Fail(path,
				"expected an integer from " + std::to_string(minimum) + " to "
					+ std::to_string(maximum));
		}
		*out = value.negative ? value.integer : (int64)value.unsignedInteger;
		return true;
	}

	// A record string: a new[] copy in `*out`, or null.
	bool _String(const JsonValue& value, const std::string& path, char** out)
	{
		if (value.kind == JsonValue::kNull)
			return true;
		if (value.kind != JsonValue::kString)
			return _Fail(path, "expected a string or null");
		if (value.hasZeroByte)
			return _Fail(path, "a string cannot hold a zero byte");
		if (value.text.size() >= (size_t)kMaxStringItemLength) {
			return _Fail(path,
				"longer than the " + std::to_string(kMaxStringItemLength - 1)
					+ " bytes a bindings file can hold");
		}
		*out = copy_string(value.text.c_str());
		if (*out == nullptr)
			return _Fail(path, "out of memory");
		return true;
	}

	bool _Binding(const JsonValue& object, const std::string& path, ConnectionNode* binding)
	{
		const JsonValue* fingerPrint;
		const JsonValue* autoLaunch;
		const JsonValue* function;
		if (!_Members(object, path, {"fingerPrint", "autoLaunch", "function"},
				{"fingerPrint", "autoLaunch", "function"}, {&fingerPrint, &autoLaunch, &function}))
			return false;

		const std::string& digits = fingerPrint->text;
		bool hex = fingerPrint->kind == JsonValue::kString
			&& digits.size() == 2 * ConnectionNode::kFingerPrintSize;
		for (size_t i = 0; hex && i < digits.size(); i++)
			hex = HexDigit(digits[i]) >= 0;
		if (!hex)
			return _Fail(path + ".fingerPrint", "expected a string of 12 hexadecimal digits");
		for (int i = 0; i < ConnectionNode::kFingerPrintSize; i++)
			binding->fingerPrint[i] = (uint8)(HexDigit(digits[2 * i]) * 16
				+ HexDigit(digits[2 * i + 1]));

		if (!_Bool(*autoLaunch, path + ".autoLaunch", &binding->autoLaunch))
			return false;
		binding->function = new FunctionNode;
		return _Function(*function, path + ".function", binding->function);
	}

	bool _Function(const JsonValue& object, const std::string& path, FunctionNode* function)
	{
		const JsonValue* title;
		const JsonValue* kind;
		const JsonValue* what;
		const JsonValue* repeat;
		const JsonValue* signature;
		const JsonValue* command;
		const JsonValue* dataFields;
		const JsonValue* specifiers;
		std::initializer_list<const char*> names = {"title", "kind", "what", "repeat", "signature",
			"command", "dataFields", "specifiers"};
		if (!_Members(object, path, names, names,
				{&title, &kind, &what, &repeat, &signature, &command, &dataFields, &specifiers}))
			return false;

		int64 number;
		if (!_String(*title, path + ".title", &function->title)
			|| !_Integer(*kind, path + ".kind", INT16_MIN, INT16_MAX, &number))
			return false;
		function->kind = (int16)number;
		if (!_Integer(*what, path + ".what", 0, UINT32_MAX, &number))
			return false;
		function->what = (uint32)number;
		if (!_Bool(*repeat, path + ".repeat", &function->repeat)
			|| !_String(*signature, path + ".signature", &function->signature)
			|| !_String(*command, path + ".command", &function->command))
			return false;

		if (dataFields->kind != JsonValue::kArray)
			return _Fail(path + ".dataFields", "expected an array");
		for (size_t i = 0; i < dataFields->items.size(); i++) {
			AddNode* field = new AddNode;
			function->dataFields.AddTail(field);
			if (!_DataField(dataFields->items[i], path + ".dataFields[" + std::to_string(i) + "]",
					field))
				return false;
		}
		if (specifiers->kind != JsonValue::kArray)
			return _Fail(path + ".specifiers", "expected an array");
		for (size_t i = 0; i < specifiers->items.size(); i++) {
			SpecifierNode* specifier = new SpecifierNode;
			function->specifiers.AddTail(specifier);
			if (!_Specifier(specifiers->items[i], path + ".specifiers[" + std::to_string(i) + "]",
					specifier))
				return false;
		}
		return true;
	}

	bool _DataField(const JsonValue& object, const std::string& path, AddNode* field)
	{
		const JsonValue* type;
		const JsonValue* title;
		const JsonValue* value;
		const JsonValue* string;
		std::initializer_list<const char*> names = {"type", "title", "value", "string"};
		if (!_Members(object, path, names, names, {&type, &title, &value, &string}))
			return false;
		int64 number;
		if (!_Integer(*type, path + ".type", INT16_MIN, INT16_MAX, &number))
			return false;
		field->type = (int16)number;
		if (!_String(*title, path + ".title", &field->title)
			|| !_Integer(*value, path + ".value", INT32_MIN, INT32_MAX, &number))
			return false;
		field->value = (int32)number;
		return _String(*string, path + ".string", &field->string);
	}

	bool _Specifier(const JsonValue& object, const std::string& path, SpecifierNode* specifier)
	{
		const JsonValue* title;
		const JsonValue* string;
		const JsonValue* index;
		const JsonValue* hasIndex;
		std::initializer_list<const char*> names = {"title", "string", "index", "hasIndex"};
		if (!_Members(object, path, names, names, {&title, &string, &index, &hasIndex}))
			return false;
		int64 number;
		if (!_String(*title, path + ".title", &specifier->title)
			|| !_String(*string, path + ".string", &specifier->string)
			|| !_Integer(*index, path + ".index", INT32_MIN, INT32_MAX, &number))
			return false;
		specifier->index = (int32)number;
		return _Bool(*hasIndex, path + ".hasIndex", &specifier->hasIndex);
	}

	std::string fError;
};

} // namespace

bool BindingsFromJson(const std::string& text, KvList<ConnectionNode>* bindings, std::string* error)
{
	JsonValue root;
	if (!ReadJson(text, &root, error))
		return false;

	ShapeReader reader;
	if (!reader.Document(root, bindings)) {
		*error = reader.Error();
		return false;
	}
	return true;
}
