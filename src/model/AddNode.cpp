#include "AddNode.h"

#include "KvStrings.h"

AddNode::AddNode(const AddNode& source)
	: KvNode<AddNode>(source),
	  title(KvStrDup(source.title)),
	  string(KvStrDup(source.string)),
	  type(source.type),
	  value(source.value)
{
}

AddNode::~AddNode()
{
	delete[] title;
	delete[] string;
}

void AddNode::SetTitle(const char* text)
{
	delete[] title;
	title = KvStrDup(text);
}

void AddNode::SetString(const char* text)
{
	delete[] string;
	string = KvStrDup(text);
}
