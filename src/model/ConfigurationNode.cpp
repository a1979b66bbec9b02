#include "ConfigurationNode.h"

#include "KvStrings.h"

ConfigurationNode::~ConfigurationNode()
{
	delete[] members.title;
	delete[] members.signature;
}

bool ConfigurationNode::SetString(char** field, const char* text)
{
	delete[] * field;
	*field = KvStrDup(text);
	return *field != nullptr;
}
