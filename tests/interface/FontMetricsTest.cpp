// The kit measures a face's height from its own extents, not through pango's metrics call; the
// two must agree to the pixel, or rows and baselines would move.
#include "FontPrivate.h"

#include <Font.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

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

} // namespace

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
