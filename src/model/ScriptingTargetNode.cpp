#include "ScriptingTargetNode.h"

#include "KvStrings.h"

SpecifierNode::SpecifierNode(const SpecifierNode& source)
	: KvNode<SpecifierNode>(source),
	  title(KvStrDup(source.title)),
	  string(KvStrDup(source.string)),
	  index(source.index),
	  hasIndex(source.hasIndex)
{
}

SpecifierNode::~SpecifierNode()
{
	delete[] title;
	delete[] string;
}

void SpecifierNode::SetTitle(const char* text)
{
	delete[] title;
	title = KvStrDup(text);
}

void SpecifierNode::SetString(const char* text)
{
	delete[] string;
	string = KvStrDup(text);
}
