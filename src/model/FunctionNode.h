// A function a remote-control key can be bound to: send a scripting message, run a command line
// or launch an application.
#pragma once

#include <AddNode.h>
#include <KvList.h>
#include <KvNode.h>
#include <ScriptingTargetNode.h>

class FunctionNode : public KvNode<FunctionNode> {
public:
	enum {
		kNothing = 0,
		kSendMessage = 1,
		kExecute = 2,
		kLaunch = 3,
	};

	FunctionNode() = default;
	// The deep copy: fresh strings and fresh data field and specifier records, in order; the copy
	// is detached whatever the source's list state. Functions cross windows only as such copies.
	FunctionNode(const FunctionNode& source);
	FunctionNode& operator=(const FunctionNode&) = delete;
	~FunctionNode() override;

	// `text` is not null; the record keeps its own copy. The configuration reader replaces
	// `command` and `signature` itself.
	void SetTitle(const char* text);

	char* title = nullptr;
	char* command = nullptr;
	char* signature = nullptr;
	uint32 what = 0;
	int16 kind = kNothing;
	uint8 repeat = 0;
	KvList<AddNode> dataFields;
	KvList<SpecifierNode> specifiers;
};

// Whether two functions do the same when run: kind, message code, command, target, data fields
// and specifiers, in order. Titles and the repeat flag are not compared.
bool SameFunction(const FunctionNode& a, const FunctionNode& b);
