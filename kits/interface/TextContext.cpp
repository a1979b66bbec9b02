#include "TextContext.h"

#include <pango/pangofc-fontmap.h>

#include <atomic>

namespace BPrivate {

namespace {

// The shared map once made; never freed, like the context that holds it.
std::atomic<PangoFontMap*> sMadeMap{nullptr};

} // namespace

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
		// A map of the kit's own rather than pango's default, which is one per thread.
		fFontMap = pango_cairo_font_map_new();
		if (this == &SharedText())
			sMadeMap.store(fFontMap);
		fContext = pango_font_map_create_context(fFontMap);
		pango_cairo_context_set_font_options(fContext, KitFontOptions());
	}
	return fContext;
}

PangoLayout* TextContext::Layout(const FontFace* face, const char* text, int32 length)
{
	std::string key((const char*)&face, sizeof(face));
	key.append(text, length);
	auto found = fIndex.find(key);
	if (found != fIndex.end()) {
		fEntries.splice(fEntries.begin(), fEntries, found->second);
		return found->second->layout;
	}
	PangoLayout* layout = pango_layout_new(Context());
	pango_layout_set_font_description(layout, face->description);
	pango_layout_set_single_paragraph_mode(layout, TRUE);
	if (g_utf8_validate(text, length, nullptr)) {
		pango_layout_set_text(layout, text, length);
	} else {
		gchar* valid = g_utf8_make_valid(text, length);
		pango_layout_set_text(layout, valid, -1);
		g_free(valid);
	}
	fEntries.push_front(Entry{key, layout});
	fIndex[key] = fEntries.begin();
	if (fEntries.size() > kCapacity) {
		fIndex.erase(fEntries.back().key);
		g_object_unref(fEntries.back().layout);
		fEntries.pop_back();
	}
	return layout;
}

std::recursive_mutex& TextLock()
{
	static std::recursive_mutex sLock;
	return sLock;
}

TextContext& SharedText()
{
	// Never freed: windows of other threads may still draw while static objects go.
	static TextContext* sText = new TextContext;
	return *sText;
}

float MeasureWidth(const FontFace* face, const char* text, int32 length)
{
	std::lock_guard<std::recursive_mutex> lock(TextLock());
	PangoRectangle logical;
	pango_layout_get_extents(SharedText().Layout(face, text, length), nullptr, &logical);
	return (float)logical.width / PANGO_SCALE;
}

PangoLayout* LayoutFor(const FontFace* face, const char* text, int32 length)
{
	return SharedText().Layout(face, text, length);
}

void StartFonts()
{
	std::lock_guard<std::recursive_mutex> lock(TextLock());
	SharedText().Context();
}

void WaitForFontconfig()
{
	// Only pango's wait for its own load, not a use of the map: no need for TextLock, which a
	// thread making a face may hold meanwhile.
	PangoFontMap* map = sMadeMap.load();
	if (map != nullptr && PANGO_IS_FC_FONT_MAP(map))
		pango_fc_font_map_get_config(PANGO_FC_FONT_MAP(map));
}

} // namespace BPrivate
