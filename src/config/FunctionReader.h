// Function lines: the command script after the "=" of a line in a tab block.
#pragma once

#include <FunctionNode.h>

// The body of one function line (the text after its last "="), with the label before it. A new
// detached function owned by the caller, also when errors were reported; null only when memory
// runs out. Takes its defaults from currentConfiguration (ConfigScanner.h).
FunctionNode* ReadFunction(char* body, const char* label);
