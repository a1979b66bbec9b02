// The text layouts of the process, cached over one pango font map, so that fontconfig matches a
// face once for the process rather than once per thread. A font map may not be used by two
// threads at once: every use of the map, its context and the layouts it hands out is made
// holding TextLock().
#pragma once

#include "FontPrivate.h"

#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

namespace BPrivate {

class TextContext {
public:
	TextContext() = default;
	TextContext(const TextContext&) = delete;
	TextContext& operator=(const TextContext&) = delete;
	~TextContext();

	// The context over the font map, made at first use.
	PangoContext* Context();

	// The layout of `text` in `face`, cached; valid until the next call or the lock is let go.
	PangoLayout* Layout(const FontFace* face, const char* text, int32 length);

private:
	static constexpr size_t kCapacity = 512;
	struct Entry {
		std::string key;
		PangoLayout* layout;
	};
	PangoFontMap* fFontMap = nullptr;
	PangoContext* fContext = nullptr;
	std::list<Entry> fEntries;
	std::unordered_map<std::string, std::list<Entry>::iterator> fIndex;
};

// Held by every user of the shared text context; recursive, since measuring may make a face.
std::recursive_mutex& TextLock();

// The process's context; the caller holds TextLock().
TextContext& SharedText();

// Loads fontconfig's configuration on a thread of its own, which then overlaps the display's
// connection and the first windows' set-up, and makes the plain font's face there.
void StartFonts();

// Waits for the load StartFonts began, so that a direct fontconfig call or a font map made after
// it finds the configuration ready rather than loading a second copy; returns at once when none
// began.
void WaitForFontconfig();

} // namespace BPrivate
