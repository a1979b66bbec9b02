#include "FunctionJson.h"

void WriteSpecifierJson(JsonWriter& writer, const SpecifierNode& specifier)
{
	writer.BeginObject();
	writer.Key("title");
	writer.String(specifier.title);
	writer.Key("string");
	writer.String(specifier.string);
	writer.Key("index");
	writer.Int(specifier.index);
	writer.Key("hasIndex");
	writer.Bool(specifier.hasIndex != 0);
	writer.EndObject();
}

void WriteFunctionJson(JsonWriter& writer, const FunctionNode& function)
{
	writer.BeginObject();
	writer.Key("title");
	writer.String(function.title);
	writer.Key("kind");
	writer.Int(function.kind);
	writer.Key("what");
	writer.Unsigned(function.what);
	writer.Key("repeat");
	writer.Bool(function.repeat != 0);
	writer.Key("signature");
	writer.String(function.signature);
	writer.Key("command");
	writer.String(function.command);

	writer.Key("dataFields");
	writer.BeginArray();
	for (const AddNode* field = function.dataFields.First(); field != nullptr;
		 field = field->Next()) {
		writer.BeginObject();
		writer.Key("type");
		writer.Int(field->type);
		writer.Key("title");
		writer.String(field->title);
		writer.Key("value");
		writer.Int(field->value);
		writer.Key("string");
		writer.String(field->string);
		writer.EndObject();
	}
	writer.EndArray();

	writer.Key("specifiers");
	writer.BeginArray();
	for (const SpecifierNode* specifier = function.specifiers.First(); specifier != nullptr;
		 specifier = specifier->Next())
		WriteSpecifierJson(writer, *specifier);
	writer.EndArray();
	writer.EndObject();
}
