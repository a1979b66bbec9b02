// The records as JSON, with the record fields' own names; shared by the tools that dump them.
#pragma once

#include <FunctionNode.h>
#include <JsonWriter.h>
#include <ScriptingTargetNode.h>

// {"title", "string", "index", "hasIndex"}
void WriteSpecifierJson(JsonWriter& writer, const SpecifierNode& specifier);

// {"title", "kind", "what" (unsigned), "repeat", "signature", "command",
//  "dataFields": [{"type", "title", "value", "string"}], "specifiers": [...]}
void WriteFunctionJson(JsonWriter& writer, const FunctionNode& function);
