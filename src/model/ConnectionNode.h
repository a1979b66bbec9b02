// One binding: a key's fingerprint and a private copy of the function it carries out.
#pragma once

#include <FunctionNode.h>
#include <KvNode.h>

class ConnectionNode : public KvNode<ConnectionNode> {
public:
	enum {
		kFingerPrintSize = 6,
	};

	ConnectionNode() = default;
	ConnectionNode(const ConnectionNode&) = delete;
	ConnectionNode& operator=(const ConnectionNode&) = delete;
	~ConnectionNode() override;

	// Replaces `function` with a new deep copy of `*source` (never null); the binding never
	// shares a function with a tab or another binding.
	void CopyFN(const FunctionNode* source);

	uint8 fingerPrint[kFingerPrintSize] = {};
	// Owned.
	FunctionNode* function = nullptr;
	uint8 autoLaunch = 0;
};
