// The kit measures a face's height from its own extents, not through pango's metrics call; the
// two must agree to the pixel, or rows and baselines would move.
#include "FontPrivate.h"

#include <Font.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

struct FaceCase {
	const char* name;
	const BFont* font;
};

const FaceCase kFaces[] = {
	{"plain", be_plain_font},
	{"bold", be_bold_font},
	{"fixed", be_fixed_font},
};

// Pango's own answer for the face, in a context of its own with the kit's font options; a line
// height below ascent and descent is no leading.
font_height PangoMetrics(const PangoFontDescription* description)
{
	PangoFontMap* map = pango_cairo_font_map_new();
	PangoContext* context = pango_font_map_create_context(map);
	pango_cairo_context_set_font_options(context, BPrivate::KitFontOptions());
	PangoFontMetrics* metrics = pango_context_get_metrics(context, description, nullptr);
	float ascent = (float)pango_font_metrics_get_ascent(metrics) / PANGO_SCALE;
	float descent = (float)pango_font_metrics_get_descent(metrics) / PANGO_SCALE;
	float height = (float)pango_font_metrics_get_height(metrics) / PANGO_SCALE;
	pango_font_metrics_unref(metrics);
	g_object_unref(context);
	g_object_unref(map);
	return font_height{ascent, descent, std::max(0.0f, height - ascent - descent)};
}

// Pango's logical width of the text in a layout over a map of its own.
float PangoWidth(const PangoFontDescription* description, const char* text)
{
	PangoFontMap* map = pango_cairo_font_map_new();
	PangoContext* context = pango_font_map_create_context(map);
	pango_cairo_context_set_font_options(context, BPrivate::KitFontOptions());
	PangoLayout* layout = pango_layout_new(context);
	pango_layout_set_font_description(layout, description);
	pango_layout_set_text(layout, text, -1);
	PangoRectangle logical;
	pango_layout_get_extents(layout, nullptr, &logical);
	g_object_unref(layout);
	g_object_unref(context);
	g_object_unref(map);
	return (float)logical.width / PANGO_SCALE;
}

} // namespace

// The bold and fixed faces are loaded over maps of their own at start-up and a face asked for
// ahead over another: text measures the same in each as in any map, on the thread that builds a
// window (and takes those maps over) and on one that draws in maps of its own.
TEST(FontMetrics, Width_IsPangosWidth_InFacesPreparedAtStartUp)
{
	BPrivate::PrepareText();
	BFont large(be_plain_font);
	large.SetSize(16);
	BPrivate::PrepareFace(large);
	std::vector<const BFont*> fonts = {be_plain_font, be_bold_font, be_fixed_font, &large};
	const char* text = "Learn a key: Wg";
	auto measure = [&](std::vector<float>* widths) {
		for (const BFont* font : fonts)
			widths->push_back(font->StringWidth(text));
	};
	std::vector<float> building;
	measure(&building);
	std::vector<float> drawing;
	std::thread([&] {
		// A thread that draws, once the faces loaded ahead were taken over by the first one.
		BPrivate::LayoutFor(BPrivate::FontAccess::FaceFor(*be_plain_font), "A", 1);
		measure(&drawing);
	}).join();
	for (size_t i = 0; i < fonts.size(); i++) {
		SCOPED_TRACE(i);
		float expected = PangoWidth(BPrivate::FontAccess::FaceFor(*fonts[i])->description, text);
		EXPECT_GT(expected, 0);
		EXPECT_EQ(building[i], expected);
		EXPECT_EQ(drawing[i], expected);
	}
}

TEST(FontMetrics, Height_EqualsPangosMetrics_ForEverySystemFontAndSize)
{
	int compared = 0;
	for (const FaceCase& face : kFaces) {
		// Half points too: rounding to whole pixels is where the two ways could part.
		for (float size = 8; size <= 24; size += 0.5f) {
			BFont font(face.font);
			font.SetSize(size);
			char label[64];
			snprintf(label, sizeof(label), "%s at %.1f points", face.name, size);
			SCOPED_TRACE(label);
			font_height ours;
			font.GetHeight(&ours);
			font_height pango = PangoMetrics(BPrivate::FontAccess::FaceFor(font)->description);
			EXPECT_EQ(ours.ascent, pango.ascent);
			EXPECT_EQ(ours.descent, pango.descent);
			EXPECT_EQ(ours.leading, pango.leading);
			EXPECT_GT(ours.ascent, 0);
			compared++;
		}
	}
	EXPECT_EQ(compared, 3 * 33);
}

TEST(FontMetrics, TruncateStringAtTheEnd_CutsWholeCharactersAndShowsTheCut)
{
	const BFont& font = *be_plain_font;
	const std::string text = "\"Play or pause\": no media player on the session bus";
	float whole = font.StringWidth(text.c_str());
	struct Case {
		const char* label;
		std::string text;
		float width;
	};
	const Case cases[] = {
		{"a text that fits", text, whole},
		{"a little too wide", text, whole - 1},
		{"half the width", text, whole / 2},
		{"letters of two bytes", "äöüäöüäöüäöüäöüäöüäöü", font.StringWidth("äöüäöü")},
		{"room for the ellipsis alone", text, font.StringWidth("\u2026")},
	};
	for (const Case& each : cases) {
		SCOPED_TRACE(each.label);
		std::string shown = each.text;
		font.TruncateString(&shown, B_TRUNCATE_END, each.width);
		if (font.StringWidth(each.text.c_str()) <= each.width) {
			EXPECT_EQ(shown, each.text);
			continue;
		}
		ASSERT_GE(shown.size(), 3u);
		EXPECT_EQ(shown.substr(shown.size() - 3), "\u2026");
		EXPECT_LE(font.StringWidth(shown.c_str()), each.width);
		// What is kept is the text's own beginning, cut between characters.
		std::string kept = shown.substr(0, shown.size() - 3);
		EXPECT_EQ(each.text.compare(0, kept.size(), kept), 0);
		EXPECT_TRUE(kept.size() == each.text.size()
			|| ((unsigned char)each.text[kept.size()] & 0xc0) != 0x80
			|| each.text[kept.size()] == ' ');
	}
}
