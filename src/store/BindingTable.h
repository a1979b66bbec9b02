// The bindings file: the format of a setting, in one place for the main window and the tools.
//
//   10 bytes  magic: 03 0C "ZEPs002" 00
//    4 bytes  count of bindings, int32 little-endian
//   ...       the bindings, each one ConnectionNode item, in table order
//    1 byte   startup file only: 1 if the main window was minimized, else 0
//
// A settings file ends after the last binding; the startup file has the one extra byte. Either
// kind reads as a setting.
#pragma once

#include <ConnectionNode.h>
#include <KvList.h>
#include <SupportDefs.h>

#include <sys/types.h>

class BDataIO;
class BFile;
class BPositionIO;

enum {
	kBindingsMagicSize = 10,
};

// A million bindings and more: a larger bindings file is refused as too large, unread.
constexpr off_t kMaxBindingsFileSize = 64 << 20;

extern const uint8 kBindingsMagic[kBindingsMagicSize];

// Writes the magic, the count and every binding, without the startup byte. Stops at the first
// binding that fails. The bytes are put together in memory and reach `stream` in one write.
bool SaveBindingTable(BPositionIO* stream, const KvList<ConnectionNode>& bindings);

// Reads what SaveBindingTable writes and appends the bindings to `bindings`, which is not emptied
// first. On a wrong magic no binding is read (the count still is). A binding that fails part-way
// is appended as far as it was read and ends the reading. False when anything was wrong.
// The rest of `stream` is read into memory at once; the stream is then left just behind what
// the table took, where the startup byte stands. More than kMaxBindingsFileSize bytes to read is
// false with no binding read: a stream of known size is refused before any read.
bool LoadBindingTable(BPositionIO* stream, KvList<ConnectionNode>* bindings);

// Opens the bindings file `path` for reading: only a regular file (a FIFO, a device or a link to
// one is refused with B_BAD_TYPE, a folder with B_IS_A_DIRECTORY) of at most
// kMaxBindingsFileSize bytes (else EFBIG, "File too large"). strerror_reading says why in words.
status_t OpenBindingsFile(const char* path, BFile* file);

// The startup file's trailing byte. LoadMinimizedByte takes whatever byte comes next and leaves
// `*minimized` alone when there is none.
bool SaveMinimizedByte(BDataIO* stream, bool minimized);
bool LoadMinimizedByte(BDataIO* stream, uint8* minimized);

// Write a whole bindings file at `path` without ever leaving a half-written one there: the bytes
// go to a new hidden file in the same folder (".NAME.XXXXXXXX.part"), reach the disk, and only
// then replace `path`. On any failure `path` keeps its previous contents and the new file is
// removed; such files that earlier saves of the same file left behind when they were killed are
// removed too. Symbolic links at `path` are followed, so a link keeps pointing at the file, and a
// link whose target does not exist yet gets its target created; a file that is replaced keeps
// its permissions.
//
// A new file cannot keep what makes the old one what it is when the folder cannot take a new
// file but the file can be written, when the file has other hard links, or when it belongs to
// another owner. Such a file is written in place instead, as opening it for writing would: the
// guarantee against a half-written file does not hold for it.
status_t WriteSettingsFile(const char* path, const KvList<ConnectionNode>& bindings);
status_t WriteStartupFile(const char* path, const KvList<ConnectionNode>& bindings, bool minimized);
