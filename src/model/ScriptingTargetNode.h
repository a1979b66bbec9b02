// One scripting specifier of a function's message: a step of the path to the scripting target
// inside the receiving program, by property, by index, by name or alone.
#pragma once

#include <KvNode.h>

class SpecifierNode : public KvNode<SpecifierNode> {
public:
	SpecifierNode() = default;
	// A detached copy with fresh copies of the strings.
	SpecifierNode(const SpecifierNode& source);
	SpecifierNode& operator=(const SpecifierNode&) = delete;
	~SpecifierNode() override;

	// `text` is not null; the record keeps its own copy.
	void SetTitle(const char* text);
	void SetString(const char* text);

	char* title = nullptr;
	char* string = nullptr;
	int32 index = -1;
	uint8 hasIndex = 0;
};
