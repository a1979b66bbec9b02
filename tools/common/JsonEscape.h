// How the tools' JSON carries byte strings that need not be UTF-8, for the writer and the reader
// alike: well-formed UTF-8 is written as it is; any other byte is written as \u00XX of the byte
// (as are control bytes without a short escape); and when read, \u0080 to \u00ff stand for those
// single bytes, while every other escape and all raw text are UTF-8.
#pragma once

#include <SupportDefs.h>

#include <string>

// Length of the well-formed UTF-8 sequence at `text` (of `length` bytes left), or 0 when the
// byte there does not start one: overlong forms, surrogates and values above U+10FFFF are not
// well-formed.
size_t Utf8SequenceLength(const unsigned char* text, size_t length);

// The writer's \u00XX for one byte.
void AppendEscapedByte(std::string& out, unsigned char byte);

// The reader's meaning of the escape \uXXXX (surrogate pairs already joined into `codePoint`).
void AppendEscapedCodePoint(std::string& out, uint32 codePoint);
