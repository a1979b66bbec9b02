// The kit measures a face's height from its own extents, not through pango's metrics call; the
// two must agree to the pixel, or rows and baselines would move.
#include "FontPrivate.h"
#include "TextContext.h"

#include <Font.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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

// Text measures the same over the process's one font map as in a map of pango's own, on the
// thread that builds a window and on one that draws.
TEST(FontMetrics, Width_IsPangosWidth_OnTheThreadThatBuildsAndOneThatDraws)
{
	BFont large(be_plain_font);
	large.SetSize(16);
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
		// A thread that draws.
		{
			std::lock_guard<std::recursive_mutex> lock(BPrivate::TextLock());
			BPrivate::LayoutFor(BPrivate::FontAccess::FaceFor(*be_plain_font), "A", 1);
		}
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

// Every thread lays text out over the one font map, under its lock: measuring from several
// threads at once, while another draws, gives each the width pango gives alone.
TEST(FontMetrics, Width_IsTheSame_MeasuredFromThreadsAtOnce)
{
	std::vector<const BFont*> fonts = {be_plain_font, be_bold_font, be_fixed_font};
	const char* text = "Teached: 12";
	std::vector<float> expected;
	for (const BFont* font : fonts)
		expected.push_back(PangoWidth(BPrivate::FontAccess::FaceFor(*font)->description, text));
	std::atomic<int> mismatches{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++) {
		threads.emplace_back([&, t] {
			for (int round = 0; round < 50; round++) {
				size_t i = (size_t)(round + t) % fonts.size();
				if (fonts[i]->StringWidth(text) != expected[i])
					mismatches++;
			}
		});
	}
	threads.emplace_back([&] {
		cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 200, 40);
		cairo_t* cr = cairo_create(surface);
		for (int round = 0; round < 50; round++) {
			std::lock_guard<std::recursive_mutex> lock(BPrivate::TextLock());
			PangoLayout* layout = BPrivate::LayoutFor(
				BPrivate::FontAccess::FaceFor(*fonts[round % fonts.size()]), text, 11);
			pango_cairo_show_layout(cr, layout);
		}
		cairo_destroy(cr);
		cairo_surface_destroy(surface);
	});
	for (std::thread& thread : threads)
		thread.join();
	EXPECT_EQ(mismatches.load(), 0);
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
