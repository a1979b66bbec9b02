/*
 * Caches Pango layouts per thread, so that measuring a string and then drawing it in the same face
 * can share one layout. MeasureWidth and LayoutFor both go through ThreadText to the calling
 * thread's TextContext, whose Layout searches the cache and builds a layout on a miss. A new
 * layout is made in the context that CollectAhead supplied for its face, or in the thread's own
 * when it supplied none.
 */
#include "TextContext.h"

#include "PreparedText.h"

namespace BPrivate {

const cairo_font_options_t* KitFontOptions()
{
	static cairo_font_options_t* sOptions = [] {
		cairo_font_options_t* options = cairo_font_options_create();
		cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
		cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
		cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
		return options;
	}();
	return sOptions;
}

TextContext::~TextContext()
{
	for (Entry& entry : fEntries)
		g_object_unref(entry.layout);
	if (fContext != nullptr)
		g_object_unref(fContext);
	if (fFontMap != nullptr)
		g_object_unref(fFontMap);
}

PangoContext* TextContext::Context()
{
	if (fContext == nullptr) {
		// A font map of the thread's own, not pango's per-thread default: that one is never
		// released, and with it every font it has loaded.
		fFontMap = pango_cairo_font_map_new();
		fContext = pango_font_map_create_context(fFontMap);
		pango_cairo_context_set_font_options(fContext, KitFontOptions());
	}
	return fContext;
}

PangoContext* TextContext::_ContextFor(const FontFace* face)
{
	auto found = fAdopted.find(face);
	if (found == fAdopted.end()) {
		std::unique_ptr<TextContext> ahead = CollectAhead(face);
		if (ahead == nullptr)
			return Context();
		found = fAdopted.emplace(face, std::move(ahead)).first;
	}
	return found->second->Context();
}

PangoLayout* TextContext::Layout(const FontFace* face, const char* text, int32 length)
{
	// The key is the bytes of the face pointer followed by the text, so the same text in two faces
	// gives two entries.
	std::string key((const char*)&face, sizeof(face));
	key.append(text, length);
	auto found = fIndex.find(key);
	if (found != fIndex.end()) {
		// splice moves the list node without invalidating iterators, so the one kept in fIndex
		// still holds after the entry becomes the most recent.
		fEntries.splice(fEntries.begin(), fEntries, found->second);
		return found->second->layout;
	}
	PangoLayout* layout = pango_layout_new(_ContextFor(face));
	pango_layout_set_font_description(layout, face->description);
	pango_layout_set_single_paragraph_mode(layout, TRUE);
	if (g_utf8_validate(text, length, nullptr)) {
		pango_layout_set_text(layout, text, length);
	} else {
		gchar* valid = g_utf8_make_valid(text, length);
		// The repaired copy can differ in length from the input, so its terminating NUL marks the
		// end.
		pango_layout_set_text(layout, valid, -1);
		g_free(valid);
	}
	fEntries.push_front(Entry{key, layout});
	fIndex[key] = fEntries.begin();
	if (fEntries.size() > kCapacity) {
		// The index entry goes first, as its key is read from the list entry about to be removed.
		fIndex.erase(fEntries.back().key);
		g_object_unref(fEntries.back().layout);
		fEntries.pop_back();
	}
	return layout;
}

namespace {
thread_local std::unique_ptr<TextContext> tText;
} // namespace

TextContext& ThreadText()
{
	if (tText == nullptr)
		tText = std::make_unique<TextContext>();
	return *tText;
}

float MeasureWidth(const FontFace* face, const char* text, int32 length)
{
	PangoRectangle logical;
	pango_layout_get_extents(ThreadText().Layout(face, text, length), nullptr, &logical);
	return (float)logical.width / PANGO_SCALE;
}

PangoLayout* LayoutFor(const FontFace* face, const char* text, int32 length)
{
	static thread_local bool tDrawn = false;
	if (!tDrawn) {
		tDrawn = true;
		StopPreparing();
	}
	return ThreadText().Layout(face, text, length);
}

} // namespace BPrivate
