// A loaded configuration file: the target's signature, the automatic-start flag, the shared
// specifiers and the tabs in file order.
#pragma once

#include <KvList.h>
#include <KvNode.h>
#include <ScriptingTargetNode.h>
#include <TabNode.h>

class ConfigurationNode : public KvNode<ConfigurationNode> {
public:
	struct Members {
		// Owned heap strings, or null.
		char* title = nullptr;
		char* signature = nullptr;
		bool defaultAutoStart = false;
		// Whether the file gave DefaultAutoStart at all.
		bool defaultAutoStartGiven = false;
		KvList<TabNode> tabs;
		KvList<SpecifierNode> specifiers;
	};

	ConfigurationNode() = default;
	ConfigurationNode(const ConfigurationNode&) = delete;
	ConfigurationNode& operator=(const ConfigurationNode&) = delete;
	// Deletes the strings, the shared specifiers and every tab still in `tabs`. A tab that was
	// unlinked with Remove belongs to whoever unlinked it and is left alone.
	~ConfigurationNode() override;

	// Replaces `*field` with a copy of `text` (not null). False, with `*field` null, when the copy
	// cannot be allocated; the old string is gone either way.
	bool SetString(char** field, const char* text);

	Members members;
};
