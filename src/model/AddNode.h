// One named data field that a function adds to its scripting message.
#pragma once

#include <KvNode.h>

class AddNode : public KvNode<AddNode> {
public:
	enum {
		kBool = 1,
		kString = 2,
		kInt8 = 3,
		kInt16 = 4,
		kInt32 = 5,
	};

	AddNode() = default;
	// A detached copy with fresh copies of the strings.
	AddNode(const AddNode& source);
	AddNode& operator=(const AddNode&) = delete;
	~AddNode() override;

	// `text` is not null; the record keeps its own copy.
	void SetTitle(const char* text);
	void SetString(const char* text);

	char* title = nullptr;
	char* string = nullptr;
	int16 type = 0;
	int32 value = 0;
};
