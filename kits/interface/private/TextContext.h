// The text layouts of one thread, cached over a pango font map of its own (a font map is used
// by one thread at a time).
#pragma once

#include "FontPrivate.h"

#include <list>
#include <memory>
#include <string>
#include <unordered_map>

namespace BPrivate {

// The layouts of one thread, over a font map of its own, or for the faces loaded ahead at
// start-up, over the map each was loaded in.
class TextContext {
public:
	TextContext() = default;
	TextContext(const TextContext&) = delete;
	TextContext& operator=(const TextContext&) = delete;
	~TextContext();

	// The context over this one's own font map, made at first use.
	PangoContext* Context();

	// The layout of `text` in `face`, cached; valid until the next call.
	PangoLayout* Layout(const FontFace* face, const char* text, int32 length);

private:
	PangoContext* _ContextFor(const FontFace* face);

	static constexpr size_t kCapacity = 512;
	struct Entry {
		std::string key;
		PangoLayout* layout;
	};
	PangoFontMap* fFontMap = nullptr;
	PangoContext* fContext = nullptr;
	std::list<Entry> fEntries;
	std::unordered_map<std::string, std::list<Entry>::iterator> fIndex;
	std::unordered_map<const FontFace*, std::unique_ptr<TextContext>> fAdopted;
};

// The calling thread's context, made at its first use.
TextContext& ThreadText();

} // namespace BPrivate
