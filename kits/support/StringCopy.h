// Heap copies of C strings, for the structures that own their strings as new[] arrays, as the
// platform's entry_ref does.
#pragma once

// A new[] copy of `text`, or null when `text` is null or memory runs out. The caller owns it and
// releases it with delete[].
char* copy_string(const char* text);
