// The main window's use of the binding table: a key event runs every function bound to the key
// (a held key repeating only those marked to repeat), and a teach result adds a binding. Written
// over the table and the last-key memory, which the main window holds, with the execution step
// handed in, so that they run without a window.
#pragma once

#include <ConnectionNode.h>
#include <FunctionNode.h>
#include <KvList.h>
#include <Message.h>

#include <functional>
#include <string>

namespace dispatch {

// The execution step: dispatch::ExecFunction in the program. The function stays the binding's.
using FunctionExecutor = std::function<void(const FunctionNode* function, bool autoLaunch)>;

// The last key dispatched; six zero bytes mean that no key is held.
typedef uint8 LastKey[ConnectionNode::kFingerPrintSize];

// `code` null clears `lastKey`; otherwise copies the 6 bytes at `code` into it.
void RememberLastKey(LastKey lastKey, const uchar* code);
// True when the 6 bytes at `code` equal `lastKey`.
bool IsLastKey(const LastKey lastKey, const uchar* code);

// Dispatches a key event (950). Without a fingerprint, or in teach mode, where keys go only to
// the teach popup, nothing happens and "" is returned. Otherwise runs, in table order, every bound
// function of the key unless the key is held (it is `lastKey`) and the function does not repeat;
// then the key becomes `lastKey`, and the status text for it is returned.
std::string KeyPressed(KvList<ConnectionNode>& bindings, LastKey lastKey, const BMessage* message,
	bool teachMode, const FunctionExecutor& execute);

// Adds a binding from a teach result (951): its own copy of the function in "FunctionPointer", the
// key in "FingerPrint", and `autoLaunch`, appended whatever is bound already. The function the
// message points to is the receiver's and is deleted here, bound or not; a message without one
// frees nothing. True when a binding was added.
bool FunctionTeached(KvList<ConnectionNode>& bindings, const BMessage* message, bool autoLaunch);

// "Key <%02x,%02x,%02x,%02x,%02x,%02x>".
std::string KeyStatusText(const uchar* code);
// "%s (Teached: %d)" with `text` and the number of bindings.
std::string TeachModeText(const char* text, int32 bindingCount);

} // namespace dispatch
