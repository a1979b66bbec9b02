#include "FunctionNode.h"

#include "KvStrings.h"

#include <cstring>
#include <new>

namespace {

bool SameText(const char* a, const char* b)
{
	if (a == nullptr || b == nullptr)
		return a == b;
	return strcmp(a, b) == 0;
}

bool SameField(const AddNode& a, const AddNode& b)
{
	return a.type == b.type && a.value == b.value && SameText(a.title, b.title)
		&& SameText(a.string, b.string);
}

bool SameSpecifier(const SpecifierNode& a, const SpecifierNode& b)
{
	return a.hasIndex == b.hasIndex && (!a.hasIndex || a.index == b.index)
		&& SameText(a.title, b.title) && SameText(a.string, b.string);
}

template <typename Node, typename Same>
bool SameLists(const KvList<Node>& a, const KvList<Node>& b, Same same)
{
	const Node* left = a.First();
	const Node* right = b.First();
	for (; left != nullptr && right != nullptr; left = left->Next(), right = right->Next()) {
		if (!same(*left, *right))
			return false;
	}
	return left == nullptr && right == nullptr;
}

} // namespace

bool SameFunction(const FunctionNode& a, const FunctionNode& b)
{
	return a.kind == b.kind && a.what == b.what && SameText(a.command, b.command)
		&& SameText(a.signature, b.signature) && SameLists(a.dataFields, b.dataFields, SameField)
		&& SameLists(a.specifiers, b.specifiers, SameSpecifier);
}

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
