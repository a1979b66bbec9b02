// What the kit's drawing code needs of fonts: pango descriptions, metrics and text layouts shared
// by every thread, over one font map used under a lock.
#pragma once

#include <Font.h>

#include <pango/pangocairo.h>

#include <string>

namespace BPrivate {

// Made once per distinct font and never changed afterwards, so any thread may read it.
struct FontFace {
	FontFace() = default;
	FontFace(const FontFace&) = delete;
	FontFace& operator=(const FontFace&) = delete;
	~FontFace()
	{
		if (description != nullptr)
			pango_font_description_free(description);
	}

	PangoFontDescription* description = nullptr;
	font_height height = {};
};

class FontAccess {
public:
	// The face of `font`, made at its first use.
	static const FontFace* FaceFor(const BFont& font);
	// The family name pango is given: the font's own, or the system's sans or monospace alias.
	static std::string PangoFamily(const BFont& font);
	static std::string EffectiveStyle(const BFont& font);
	// Copies the properties `mask` names (B_FONT_SIZE, ...) from `source` into `target`.
	static void Assign(BFont* target, const BFont& source, uint32 mask);

	// What the face made for `font` is kept under.
	static std::string Key(const BFont& font);
	// The face already made for `font`, or null.
	static const FontFace* Find(const BFont& font);
};

// Ascent, descent and leading of the face pango picks for `description`, as pango's metrics of
// it give them, in whole pixels.
font_height MeasureFace(PangoContext* context, const PangoFontDescription* description);

// The layout of `text` (UTF-8; invalid bytes are shown as replacement characters) in `face`.
// The caller holds TextLock() (TextContext.h) while it uses the layout.
PangoLayout* LayoutFor(const FontFace* face, const char* text, int32 length);
// The logical width of the text.
float MeasureWidth(const FontFace* face, const char* text, int32 length);

// The font options every layout and every drawing uses, so that measured and drawn text agree.
const cairo_font_options_t* KitFontOptions();

} // namespace BPrivate
