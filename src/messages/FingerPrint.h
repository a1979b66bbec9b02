// The key field of the receiver link's, the teach popup's and the bindings window's messages: data
// "FingerPrint", the 6 bytes a receiver gives for a key, each item of fixed size and type
// B_STRING_TYPE. Every part writes and reads it here, so that all take the same field as a key.
#pragma once

#include <Message.h>

#include <cstddef>

inline constexpr size_t kFingerPrintLength = 6;

// Appends the 6 bytes at `code` as one more item of the field.
status_t AddFingerPrint(BMessage* message, const uint8* code);
// The number of items of the field, when it has the field's type; else 0.
int32 CountFingerPrints(const BMessage* message);
// The 6 bytes of item `index`; null when there is no such item, or it has another type or
// another length, which no part sends.
const uint8* FindFingerPrint(const BMessage* message, int32 index = 0);
