#include "KeyDispatch.h"

#include <FingerPrint.h>

#include <TypeConstants.h>

#include <cstdio>
#include <cstring>

namespace dispatch {

namespace {

const size_t kCodeLength = ConnectionNode::kFingerPrintSize;
static_assert(kCodeLength == kFingerPrintLength);

} // namespace

void RememberLastKey(LastKey lastKey, const uchar* code)
{
	if (code == nullptr)
		memset(lastKey, 0, kCodeLength);
	else
		memcpy(lastKey, code, kCodeLength);
}

bool IsLastKey(const LastKey lastKey, const uchar* code)
{
	return memcmp(lastKey, code, kCodeLength) == 0;
}

std::string KeyPressed(KvList<ConnectionNode>& bindings, LastKey lastKey, const BMessage* message,
	bool teachMode, const FunctionExecutor& execute)
{
	const uchar* code = FindFingerPrint(message);
	if (code == nullptr || teachMode)
		return std::string();
	// Every binding sees the same answer: the key becomes the last one only after the walk.
	bool held = IsLastKey(lastKey, code);
	for (ConnectionNode* binding = bindings.First(); binding != nullptr;
		 binding = binding->Next()) {
		if (binding->function == nullptr || memcmp(binding->fingerPrint, code, kCodeLength) != 0)
			continue;
		if (!held || binding->function->repeat)
			execute(binding->function, binding->autoLaunch != 0);
	}
	RememberLastKey(lastKey, code);
	return KeyStatusText(code);
}

bool FunctionTeached(KvList<ConnectionNode>& bindings, const BMessage* message, bool autoLaunch)
{
	void* pointer = nullptr;
	if (message->FindPointer("FunctionPointer", &pointer) != B_OK || pointer == nullptr)
		return false;
	FunctionNode* function = static_cast<FunctionNode*>(pointer);
	const uchar* code = FindFingerPrint(message);
	if (code != nullptr) {
		ConnectionNode* binding = new ConnectionNode;
		binding->CopyFN(function);
		memcpy(binding->fingerPrint, code, kCodeLength);
		binding->autoLaunch = autoLaunch ? 1 : 0;
		bindings.AddTail(binding);
	}
	delete function;
	return code != nullptr;
}

std::string KeyStatusText(const uchar* code)
{
	char text[64];
	snprintf(text, sizeof(text), "Key <%02x,%02x,%02x,%02x,%02x,%02x>", code[0], code[1], code[2],
		code[3], code[4], code[5]);
	return text;
}

std::string TeachModeText(const char* text, int32 bindingCount)
{
	return std::string(text) + " (Teached: " + std::to_string(bindingCount) + ")";
}

} // namespace dispatch
