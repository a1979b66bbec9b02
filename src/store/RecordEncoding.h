// The records of a binding as bytes. Each record writes its fixed block, then its strings, then
// the records it owns, so that one binding is one contiguous run of bytes:
//
//   AddNode         16-byte block (type at 8, int16; value at 12, int32), title, string
//   SpecifierNode   16-byte block (index at 8, int32; hasIndex at 12), title, string
//   FunctionNode    20-byte block (what at 12, uint32; kind at 16, int16; repeat at 18), title,
//                   command, signature, a count and the data fields, a count and the specifiers
//   ConnectionNode  the 6 bytes of the fingerprint, the auto-launch byte, the function
//
// The records are plain data of the model; their encoding lives here, with the files that hold
// it.
#pragma once

#include <AddNode.h>
#include <ConnectionNode.h>
#include <FunctionNode.h>
#include <ScriptingTargetNode.h>

class BDataIO;

// False when any byte could not be written; a function goes on writing the counts its reader
// expects even after a failure.
bool SaveRecord(BDataIO* stream, const AddNode& record);
bool SaveRecord(BDataIO* stream, const SpecifierNode& record);
bool SaveRecord(BDataIO* stream, const FunctionNode& record);
// A binding without a function cannot be stored.
bool SaveRecord(BDataIO* stream, const ConnectionNode& record);

// Replace the record's strings and append to its lists. A record that fails part-way keeps what
// was read of it: the fields of a fixed block cut short that were read whole (and each byte of a
// fingerprint that was read); the others keep the values they had. False when anything was
// wrong.
bool LoadRecord(BDataIO* stream, AddNode* record);
bool LoadRecord(BDataIO* stream, SpecifierNode* record);
bool LoadRecord(BDataIO* stream, FunctionNode* record);
bool LoadRecord(BDataIO* stream, ConnectionNode* record);
