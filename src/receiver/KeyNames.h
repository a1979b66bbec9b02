// The names receivers give their keys, where they give one: a LIRC daemon's button name, the
// kernel's key code from the receiver's keymap. A key's code is all the link posts, so the
// sources note each name here as its codes come, and the window looks them up to say which key
// a code is. Safe from any thread.
#pragma once

#include <SupportDefs.h>

#include <string>

// `code` is 6 bytes. An empty name forgets the code's.
void RememberKeyName(const uchar* code, const std::string& name);
// "" for a code no receiver has named.
std::string KeyNameOf(const uchar* code);
// Forgets every name (tests).
void ForgetKeyNames();
