// Pixels of the grey look (boxes, buttons, check boxes), of the drawing calls, and fonts.
#include "WindowTestSupport.h"

#include <Box.h>
#include <Button.h>
#include <CheckBox.h>
#include <StringView.h>

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

using namespace interface_test;
using BPrivate::WindowAccess;

// How GoogleTest shows a colour in a failure.
void PrintTo(const rgb_color& color, std::ostream* out)
{
	*out << "rgb(" << (int)color.red << ", " << (int)color.green << ", " << (int)color.blue << ")";
}

namespace {

const rgb_color kGrey = make_color(216, 216, 216);
const rgb_color kWhite = make_color(255, 255, 255);

int Brightness(rgb_color color)
{
	return (color.red + color.green + color.blue) / 3;
}

class DrawingTest : public testing::Test {
protected:
	void SetUp() override
	{
		fWindow = new RecordingWindow(BRect(0, 0, 300, 200));
		fWindow->Show();
	}
	void TearDown() override { Close(fWindow); }

	rgb_color Pixel(float x, float y)
	{
		rgb_color color = {};
		WithLock(fWindow, [&] { color = WindowAccess::ReadPixel(fWindow, BPoint(x, y)); });
		return color;
	}

	// The darkest pixel of a rectangle (window coordinates), and how many pixels are darker than
	// `below`.
	int Darkest(BRect rect, int below = 256, int* count = nullptr)
	{
		int darkest = 255;
		int dark = 0;
		WithLock(fWindow, [&] {
			for (float y = rect.top; y <= rect.bottom; y++) {
				for (float x = rect.left; x <= rect.right; x++) {
					int brightness = Brightness(WindowAccess::ReadPixel(fWindow, BPoint(x, y)));
					darkest = std::min(darkest, brightness);
					dark += brightness < below ? 1 : 0;
				}
			}
		});
		if (count != nullptr)
			*count = dark;
		return darkest;
	}

	void Add(BView* view)
	{
		WithLock(fWindow, [&] { fWindow->AddChild(view); });
	}

	RecordingWindow* fWindow;
};

float LabelInset(const BFont* font)
{
	font_height height;
	font->GetHeight(&height);
	return std::floor((std::ceil(height.ascent) + std::ceil(height.descent)) / 2);
}

TEST_F(DrawingTest, FancyBox_IsAnEtchedGroove_WithTheLabelInItsTopEdge)
{
	auto* box = new BBox(BRect(10, 10, 110, 80), "box");
	box->SetLabel("Box");
	Add(box);
	float top = 10 + LabelInset(be_bold_font);
	rgb_color shadow = tint_color(kGrey, B_DARKEN_2_TINT);

	EXPECT_EQ(Pixel(10, 50), shadow);
	EXPECT_EQ(Pixel(11, 50), kWhite);
	EXPECT_EQ(Pixel(109, 50), shadow);
	EXPECT_EQ(Pixel(110, 50), kWhite);
	EXPECT_EQ(Pixel(60, 79), shadow);
	EXPECT_EQ(Pixel(60, 80), kWhite);
	EXPECT_EQ(Pixel(100, top), shadow);
	EXPECT_EQ(Pixel(100, top + 1), kWhite);
	EXPECT_EQ(Pixel(60, 50), kGrey);
	// The edge stops short of the label, which is drawn in the panel text colour.
	EXPECT_EQ(Pixel(17, top), shadow);
	EXPECT_EQ(Pixel(18, top), kGrey);
	EXPECT_LT(Darkest(BRect(20, 10, 45, top + 8)), 60);
	// Nothing above the edge besides the label.
	EXPECT_EQ(Pixel(100, top - 1), kGrey);
}

TEST_F(DrawingTest, PlainBox_IsOneLine_AndNoBorderIsNone)
{
	auto* plain = new BBox(BRect(10, 10, 110, 80), "plain", B_FOLLOW_NONE, B_WILL_DRAW,
		B_PLAIN_BORDER);
	auto* none = new BBox(BRect(150, 10, 250, 80), "none", B_FOLLOW_NONE, B_WILL_DRAW, B_NO_BORDER);
	none->SetLabel("Text");
	Add(plain);
	Add(none);
	rgb_color shadow = tint_color(kGrey, B_DARKEN_2_TINT);
	EXPECT_EQ(Pixel(10, 50), shadow);
	EXPECT_EQ(Pixel(11, 50), kGrey);
	EXPECT_EQ(Pixel(110, 50), shadow);
	EXPECT_EQ(Pixel(60, 10), shadow);
	EXPECT_EQ(Pixel(60, 80), shadow);
	EXPECT_EQ(Pixel(150, 50), kGrey);
	EXPECT_EQ(Pixel(250, 79), kGrey);
	// Without a border the label starts at the box's left edge.
	int darkLeft = 0;
	Darkest(BRect(150, 10, 152, 24), 100, &darkLeft);
	EXPECT_GT(darkLeft, 0);
}

TEST_F(DrawingTest, Button_IsBevelled_AndDarkensWhilePressed)
{
	auto* button = new BButton(BRect(20, 100, 95, 125), "okay", "Okay", new BMessage('okay'));
	Add(button);
	rgb_color frame = tint_color(kGrey, B_DARKEN_4_TINT);
	rgb_color shadow = tint_color(kGrey, B_DARKEN_2_TINT);
	rgb_color face = tint_color(kGrey, B_LIGHTEN_1_TINT);

	EXPECT_EQ(Pixel(20, 112), frame);
	EXPECT_EQ(Pixel(95, 112), frame);
	EXPECT_EQ(Pixel(50, 100), frame);
	EXPECT_EQ(Pixel(50, 125), frame);
	EXPECT_EQ(Pixel(21, 112), kWhite);
	EXPECT_EQ(Pixel(50, 101), kWhite);
	EXPECT_EQ(Pixel(94, 112), shadow);
	EXPECT_EQ(Pixel(50, 124), shadow);
	EXPECT_EQ(Pixel(23, 103), face);
	EXPECT_EQ(Pixel(92, 122), face);
	// The label: black text in the middle.
	EXPECT_LT(Darkest(BRect(40, 105, 75, 120)), 60);

	Post(fWindow, WindowAccess::MouseMessage(B_MOUSE_DOWN, BPoint(30, 110), 1));
	ASSERT_TRUE(WaitIdle(fWindow));
	EXPECT_EQ(Pixel(23, 103), tint_color(kGrey, B_DARKEN_1_TINT));
	EXPECT_EQ(Pixel(21, 112), shadow);
	EXPECT_EQ(Pixel(20, 112), frame);
}

TEST_F(DrawingTest, DisabledButton_HasALighterFrameAndLabel)
{
	auto* button = new BButton(BRect(20, 100, 95, 125), "okay", "Okay", new BMessage('okay'));
	button->SetEnabled(false);
	Add(button);
	EXPECT_EQ(Pixel(20, 112), tint_color(kGrey, B_DARKEN_2_TINT));
	EXPECT_EQ(Pixel(23, 103), kGrey);
	int darkest = Darkest(BRect(40, 105, 75, 120));
	EXPECT_GE(darkest, Brightness(tint_color(kGrey, B_DISABLED_LABEL_TINT)) - 1);
	EXPECT_LT(darkest, 200);
}

TEST_F(DrawingTest, FocusedButton_InTheActiveWindow_UnderlinesItsLabel)
{
	auto* button = new BButton(BRect(20, 100, 95, 125), "okay", "Okay", new BMessage('okay'));
	Add(button);
	ASSERT_TRUE(tovaris_test::WaitUntil([&] { return fWindow->IsActive(); }));
	auto blue = [&] {
		int count = 0;
		WithLock(fWindow, [&] {
			for (float y = 101; y <= 124; y++) {
				for (float x = 21; x <= 94; x++) {
					rgb_color c = WindowAccess::ReadPixel(fWindow, BPoint(x, y));
					count += c == ui_color(B_KEYBOARD_NAVIGATION_COLOR) ? 1 : 0;
				}
			}
		});
		return count;
	};
	EXPECT_EQ(blue(), 0);
	WithLock(fWindow, [&] { button->MakeFocus(); });
	EXPECT_GT(blue(), 10);
	WithLock(fWindow, [&] { button->MakeFocus(false); });
	EXPECT_EQ(blue(), 0);
}

TEST_F(DrawingTest, CheckBox_ShowsItsMark_WhenOn)
{
	auto* box = new BCheckBox(BRect(10, 10, 100, 30), "teach", "Teach", nullptr);
	Add(box);
	// The square is 13 pixels from x = 11, centred vertically; white inside when off.
	EXPECT_EQ(Pixel(17, 20), kWhite);
	EXPECT_EQ(Pixel(11, 20), tint_color(kGrey, B_DARKEN_2_TINT));
	WithLock(fWindow, [&] { box->SetValue(B_CONTROL_ON); });
	EXPECT_LT(Brightness(Pixel(17, 20)), 60);
	EXPECT_LT(Darkest(BRect(28, 12, 60, 28)), 60);
	WithLock(fWindow, [&] { box->SetEnabled(false); });
	EXPECT_EQ(Pixel(14, 16), kGrey);
}

TEST_F(DrawingTest, StringView_DrawsItsTextInsideItsFrame_Only)
{
	auto* text = new BStringView(BRect(10, 10, 160, 25), "status", "Searching receiver (IRMAN)");
	Add(text);
	int dark = 0;
	Darkest(BRect(10, 10, 160, 25), 128, &dark);
	EXPECT_GT(dark, 20);
	EXPECT_EQ(Darkest(BRect(10, 26, 160, 40)), 216);
	// The platform's 10-point plain font keeps this status text inside its 150 points.
	EXPECT_LE(be_plain_font->StringWidth("Searching receiver (IRMAN)"), 150);
}

class PaintView : public BView {
public:
	PaintView(BRect frame, std::function<void(BView*)> paint)
		: BView(frame, "paint", B_FOLLOW_NONE, B_WILL_DRAW),
		  fPaint(std::move(paint))
	{
		SetViewColor(kWhite);
	}
	void Draw(BRect) override { fPaint(this); }
	void MessageReceived(BMessage* message) override
	{
		if (message->what == 'fill') {
			SetHighColor(0, 128, 0);
			FillRect(BRect(0, 0, 3, 3));
			return;
		}
		BView::MessageReceived(message);
	}

private:
	std::function<void(BView*)> fPaint;
};

TEST_F(DrawingTest, FillStrokeAndLines_CoverWholePixels_BothEdgesIncluded)
{
	Add(new PaintView(BRect(100, 50, 199, 149), [](BView* view) {
		view->SetHighColor(255, 0, 0);
		view->FillRect(BRect(2, 2, 5, 5));
		view->SetHighColor(0, 0, 255);
		view->StrokeRect(BRect(10, 10, 20, 15));
		view->SetHighColor(0, 0, 0);
		view->StrokeLine(BPoint(30, 30), BPoint(40, 30));
		view->SetLowColor(0, 255, 0);
		view->FillRect(BRect(50, 50, 51, 51), B_SOLID_LOW);
		view->SetHighColor(0, 0, 0);
		view->SetLowColor(255, 255, 255);
		view->FillRect(BRect(60, 60, 67, 67), B_MIXED_COLORS);
	}));
	const rgb_color red = make_color(255, 0, 0);
	const rgb_color blue = make_color(0, 0, 255);
	const rgb_color black = make_color(0, 0, 0);
	EXPECT_EQ(Pixel(102, 52), red);
	EXPECT_EQ(Pixel(105, 55), red);
	EXPECT_EQ(Pixel(106, 55), kWhite);
	EXPECT_EQ(Pixel(101, 52), kWhite);
	EXPECT_EQ(Pixel(110, 60), blue);
	EXPECT_EQ(Pixel(120, 65), blue);
	EXPECT_EQ(Pixel(115, 62), kWhite);
	EXPECT_EQ(Pixel(121, 65), kWhite);
	EXPECT_EQ(Pixel(130, 80), black);
	EXPECT_EQ(Pixel(140, 80), black);
	EXPECT_EQ(Pixel(141, 80), kWhite);
	EXPECT_EQ(Pixel(130, 81), kWhite);
	EXPECT_EQ(Pixel(151, 101), make_color(0, 255, 0));
	// The mixed pattern alternates high and low like a chessboard.
	EXPECT_NE(Pixel(160, 110), Pixel(161, 110));
	EXPECT_EQ(Pixel(160, 110), Pixel(161, 111));
	EXPECT_EQ(Pixel(99, 52), kGrey);
}

TEST_F(DrawingTest, DrawingOutsideDraw_ReachesTheWindowAtOnce)
{
	auto* view = new PaintView(BRect(100, 50, 199, 149), [](BView*) {});
	Add(view);
	EXPECT_EQ(Pixel(101, 51), kWhite);
	BMessenger(view).SendMessage('fill');
	ASSERT_TRUE(WaitIdle(fWindow));
	EXPECT_EQ(Pixel(101, 51), make_color(0, 128, 0));
	EXPECT_EQ(Pixel(104, 51), kWhite);
}

TEST_F(DrawingTest, ScrolledView_DrawsItsContentsMoved)
{
	auto* view = new PaintView(BRect(100, 50, 199, 149), [](BView* v) {
		v->SetHighColor(255, 0, 0);
		v->FillRect(BRect(10, 10, 12, 12));
	});
	Add(view);
	EXPECT_EQ(Pixel(110, 60), make_color(255, 0, 0));
	WithLock(fWindow, [&] { view->ScrollTo(5, 5); });
	EXPECT_EQ(Pixel(105, 55), make_color(255, 0, 0));
	EXPECT_EQ(Pixel(110, 60), kWhite);
}

TEST_F(DrawingTest, Snapshot_IsAPNGOfTheWindow)
{
	Add(new PaintView(BRect(100, 50, 199, 149), [](BView* v) {
		v->SetHighColor(10, 20, 30);
		v->FillRect(BRect(0, 0, 9, 9));
	}));
	tovaris_test::TempDir folder;
	std::string path = folder.File("window.png");
	status_t status = B_ERROR;
	WithLock(fWindow, [&] { status = WindowAccess::WriteSnapshot(fWindow, path.c_str()); });
	ASSERT_EQ(status, B_OK);
	cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
	ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
	EXPECT_EQ(cairo_image_surface_get_width(image), 301);
	EXPECT_EQ(cairo_image_surface_get_height(image), 201);
	const unsigned char* data = cairo_image_surface_get_data(image);
	uint32 pixel;
	memcpy(&pixel, data + 55 * cairo_image_surface_get_stride(image) + 105 * 4, 4);
	EXPECT_EQ(pixel & 0xffffff, 0x0a141eu);
	cairo_surface_destroy(image);

	WithLock(fWindow, [&] {
		EXPECT_NE(WindowAccess::WriteSnapshot(fWindow, folder.File("no/such/folder.png").c_str()),
			B_OK);
	});
}

// ---- fonts ----

TEST(Font, SystemFonts_AreFontconfigsSans_AtThePlatformsSizes)
{
	// What fontconfig itself picks for the sans alias.
	FcPattern* pattern = FcNameParse((const FcChar8*)"sans-serif");
	FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
	FcDefaultSubstitute(pattern);
	FcResult result;
	FcPattern* match = FcFontMatch(nullptr, pattern, &result);
	ASSERT_NE(match, nullptr);
	FcChar8* name = nullptr;
	ASSERT_EQ(FcPatternGetString(match, FC_FAMILY, 0, &name), FcResultMatch);
	std::string expected((const char*)name);
	FcPatternDestroy(match);
	FcPatternDestroy(pattern);

	font_family family;
	font_style style;
	be_plain_font->GetFamilyAndStyle(&family, &style);
	EXPECT_EQ(std::string(family), expected);
	EXPECT_EQ(be_plain_font->Size(), 10);
	EXPECT_EQ(be_bold_font->Size(), 12);
	EXPECT_TRUE(be_bold_font->Face() & B_BOLD_FACE);
	EXPECT_FALSE(be_plain_font->Face() & B_BOLD_FACE);
	EXPECT_EQ(be_fixed_font->StringWidth("iiii"), be_fixed_font->StringWidth("MMMM"));
	EXPECT_NE(be_plain_font->StringWidth("iiii"), be_plain_font->StringWidth("MMMM"));
}

TEST(Font, Size_ScalesWidthAndHeight)
{
	BFont small(be_plain_font);
	BFont large(be_plain_font);
	small.SetSize(12);
	large.SetSize(24);
	float ratio = large.StringWidth("Available functions")
		/ small.StringWidth("Available functions");
	EXPECT_GT(ratio, 1.8f);
	EXPECT_LT(ratio, 2.2f);
	font_height height;
	large.GetHeight(&height);
	EXPECT_GT(height.ascent, 16);
	EXPECT_GE(height.descent, 3);
	EXPECT_GE(height.leading, 0);
	EXPECT_LT(height.ascent + height.descent, 24 * 1.5f);
	EXPECT_EQ(small.StringWidth("Okay", 2), small.StringWidth("Ok"));
	EXPECT_EQ(small.StringWidth(""), 0);
}

TEST(Font, SetFamilyAndStyle_RefusesUnknownFamilies)
{
	BFont font;
	EXPECT_EQ(font.SetFamilyAndStyle("No Such Family Anywhere", "Regular"), B_NAME_NOT_FOUND);
	font_family family;
	be_plain_font->GetFamilyAndStyle(&family, nullptr);
	EXPECT_EQ(font.SetFamilyAndStyle(family, "Bold"), B_OK);
	EXPECT_TRUE(font.Face() & B_BOLD_FACE);
	EXPECT_GT(font.StringWidth("Teach"), BFont(be_plain_font).StringWidth("Teach"));
	EXPECT_EQ(font.SetFamilyAndStyle(family, "No Such Style"), B_NAME_NOT_FOUND);
}

TEST(Font, InvalidUTF8_IsMeasuredAndDrawn_WithoutComplaint)
{
	EXPECT_GT(be_plain_font->StringWidth("bad \xff\xfe bytes"), 0);
}

TEST_F(DrawingTest, SetFont_TakesOnlyWhatTheMaskNames)
{
	auto* view = new BView(BRect(0, 0, 10, 10), "v", B_FOLLOW_NONE, 0);
	Add(view);
	WithLock(fWindow, [&] {
		BFont font;
		view->GetFont(&font);
		EXPECT_EQ(font, *be_plain_font);
		view->SetFont(be_bold_font, B_FONT_SIZE);
		view->GetFont(&font);
		EXPECT_EQ(font.Size(), 12);
		EXPECT_FALSE(font.Face() & B_BOLD_FACE);
		view->SetFont(be_bold_font, B_FONT_FAMILY_AND_STYLE);
		view->SetFontSize(9);
		view->GetFont(&font);
		EXPECT_TRUE(font.Face() & B_BOLD_FACE);
		EXPECT_EQ(font.Size(), 9);
		view->SetFont(be_plain_font);
		view->GetFont(&font);
		EXPECT_EQ(font, *be_plain_font);
		font_height mine, plain;
		view->GetFontHeight(&mine);
		be_plain_font->GetHeight(&plain);
		EXPECT_EQ(mine.ascent, plain.ascent);
		EXPECT_EQ(view->StringWidth("Load"), be_plain_font->StringWidth("Load"));
	});
}

TEST_F(DrawingTest, LargerFont_DrawsTallerText)
{
	auto rows = [&](float size) {
		auto* view = new PaintView(BRect(10, 10, 290, 190), [size](BView* v) {
			v->SetFontSize(size);
			v->SetHighColor(0, 0, 0);
			v->DrawString("Tovaris", BPoint(10, 100));
		});
		Add(view);
		int count = 0;
		WithLock(fWindow, [&] {
			for (float y = 10; y <= 190; y++) {
				bool dark = false;
				for (float x = 10; x <= 200 && !dark; x++)
					dark = Brightness(WindowAccess::ReadPixel(fWindow, BPoint(x, y))) < 128;
				count += dark ? 1 : 0;
			}
			view->RemoveSelf();
			delete view;
		});
		return count;
	};
	int small = rows(9);
	int large = rows(24);
	EXPECT_GE(small, 5);
	EXPECT_GT(large, small * 2);
}

} // namespace
