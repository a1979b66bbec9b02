#include "FunctionNode.h"

#include "KvStrings.h"

#include <new>

FunctionNode::FunctionNode(const FunctionNode& source)
	: KvNode<FunctionNode>(source),
	  title(KvStrDup(source.title)),
	  command(KvStrDup(source.command)),
	  signature(KvStrDup(source.signature)),
	  what(source.what),
	  kind(source.kind),
	  repeat(source.repeat)
{
	for (const AddNode* field = source.dataFields.First(); field != nullptr;
		 field = field->Next()) {
		AddNode* copy = new (std::nothrow) AddNode(*field);
		if (copy != nullptr)
			dataFields.AddTail(copy);
	}
	for (const SpecifierNode* specifier = source.specifiers.First(); specifier != nullptr;
		 specifier = specifier->Next()) {
		SpecifierNode* copy = new (std::nothrow) SpecifierNode(*specifier);
		if (copy != nullptr)
			specifiers.AddTail(copy);
	}
}

FunctionNode::~FunctionNode()
{
	delete[] title;
	delete[] command;
	delete[] signature;
}

void FunctionNode::SetTitle(const char* text)
{
	delete[] title;
	title = KvStrDup(text);
}
