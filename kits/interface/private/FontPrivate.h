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
	// The face of `font`, made when needed, once it is ready when it is being prepared.
	static const FontFace* FaceFor(const BFont& font);
	// The same without waiting for its preparation: what prepares it.
	static const FontFace* Make(const BFont& font);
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

// Starts loading the bold and fixed system faces on a thread of their own, for the thread that
// will draw text first. Called once the program shows that it uses the kit's windows.
void PrepareText();
// Queues a face that a view of the first window was given on that thread, so that it is ready
// when the window is drawn.
void PrepareFace(const BFont& font);

// The layout of `text` (UTF-8; invalid bytes are shown as replacement characters) in `face`.
// The caller holds TextLock() (TextContext.h) while it uses the layout.
PangoLayout* LayoutFor(const FontFace* face, const char* text, int32 length);
// The logical width of the text. Measuring does not end the loading of faces ahead, as the
// first text drawn does.
float MeasureWidth(const FontFace* face, const char* text, int32 length);

// The font options every layout and every drawing uses, so that measured and drawn text agree.
const cairo_font_options_t* KitFontOptions();

} // namespace BPrivate
