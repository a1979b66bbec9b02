// Text views: editing from the keyboard, the selection, styled runs and word wrap.
#include "WindowTestSupport.h"

#include <TextView.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace interface_test;

namespace {

class TextViewTest : public testing::Test {
protected:
	void SetUp() override
	{
		fWindow = new RecordingWindow(BRect(100, 100, 400, 300));
		// The text rect is 280 wide, so the short lines typed in most tests are broken by line
		// breaks and not by wrapping.
		fView = new BTextView(BRect(10, 10, 290, 190), "text", BRect(0, 0, 280, 180),
			B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_NAVIGABLE);
		fWindow->AddChild(fView);
		fWindow->Show();
	}

	void TearDown() override { Close(fWindow); }

	RecordingWindow* fWindow;
	BTextView* fView;
};

// One key press: the bytes it produces, more than one for a UTF-8 character outside ASCII, and the
// modifiers held down.
struct Key {
	const char* bytes;
	uint32 modifiers;
};

constexpr char kLeft[] = {B_LEFT_ARROW, 0};
constexpr char kRight[] = {B_RIGHT_ARROW, 0};
constexpr char kUp[] = {B_UP_ARROW, 0};
constexpr char kDown[] = {B_DOWN_ARROW, 0};
constexpr char kHome[] = {B_HOME, 0};
constexpr char kEnd[] = {B_END, 0};
constexpr char kBackspace[] = {B_BACKSPACE, 0};
constexpr char kDelete[] = {B_DELETE, 0};
constexpr char kEnter[] = {B_ENTER, 0};

// One editing case: the text and selection to start from, the keys, and what must result. Offsets
// count bytes, not characters, and the end is exclusive, so equal start and end mean a bare caret.
struct EditCase {
	const char* name;
	const char* text;
	int32 selStart;
	int32 selEnd;
	std::vector<Key> keys;
	const char* expected;
	int32 expectedStart;
	int32 expectedEnd;
};

// Offsets can be traced by hand. In "typing UTF-8" the caret starts at 1 and passes two characters
// of two bytes each, ending at 5. In "down past a short line keeps the column" the lines start at
// 0, 5 and 7; the caret at column 3 crosses the line "x", which is too short for it, and still
// arrives at 7 + 3 = 10.
const EditCase kEditCases[] = {
	{"typing", "", 0, 0, {{"a", 0}, {"b", 0}, {"c", 0}}, "abc", 3, 3},
	{"typing UTF-8", "x", 1, 1, {{"\xd0\xb6", 0}, {"\xc3\xa9", 0}}, "x\xd0\xb6\xc3\xa9", 5, 5},
	{"backspace", "abc", 3, 3, {{kBackspace, 0}}, "ab", 2, 2},
	{"backspace at the start", "abc", 0, 0, {{kBackspace, 0}}, "abc", 0, 0},
	{"backspace over a character of two bytes", "h\xc3\xa9", 3, 3, {{kBackspace, 0}}, "h", 1, 1},
	{"delete", "abc", 0, 0, {{kDelete, 0}}, "bc", 0, 0},
	{"delete at the end", "abc", 3, 3, {{kDelete, 0}}, "abc", 3, 3},
	{"backspace removes the selection", "abcdef", 1, 4, {{kBackspace, 0}}, "aef", 1, 1},
	{"typing replaces the selection", "abcdef", 1, 4, {{"X", 0}}, "aXef", 2, 2},
	{"left twice then type", "abc", 3, 3, {{kLeft, 0}, {kLeft, 0}, {"X", 0}}, "aXbc", 2, 2},
	{"left over a character of two bytes", "a\xc3\xa9", 3, 3, {{kLeft, 0}}, "a\xc3\xa9", 1, 1},
	{"left collapses the selection to its start", "abcd", 1, 3, {{kLeft, 0}}, "abcd", 1, 1},
	{"right collapses the selection to its end", "abcd", 1, 3, {{kRight, 0}}, "abcd", 3, 3},
	{"right at the end stays", "ab", 2, 2, {{kRight, 0}}, "ab", 2, 2},
	{"shift right selects", "abc def", 0, 0,
		{{kRight, B_SHIFT_KEY}, {kRight, B_SHIFT_KEY}, {kRight, B_SHIFT_KEY}}, "abc def", 0, 3},
	{"shift left then shift right shrinks back", "abcdef", 3, 3,
		{{kLeft, B_SHIFT_KEY}, {kLeft, B_SHIFT_KEY}, {kRight, B_SHIFT_KEY}}, "abcdef", 2, 3},
	{"shift selection then typing", "abc def", 0, 0,
		{{kRight, B_SHIFT_KEY}, {kRight, B_SHIFT_KEY}, {kRight, B_SHIFT_KEY}, {"X", 0}}, "X def", 1,
		1},
	{"home", "one\ntwo", 6, 6, {{kHome, 0}}, "one\ntwo", 4, 4},
	{"end stops before the line break", "one\ntwo", 1, 1, {{kEnd, 0}}, "one\ntwo", 3, 3},
	{"end of the last line", "one\ntwo", 5, 5, {{kEnd, 0}}, "one\ntwo", 7, 7},
	{"shift home", "one\ntwo", 7, 7, {{kHome, B_SHIFT_KEY}}, "one\ntwo", 4, 7},
	{"shift end", "abc", 1, 1, {{kEnd, B_SHIFT_KEY}}, "abc", 1, 3},
	{"down keeps the column", "one\ntwo", 1, 1, {{kDown, 0}}, "one\ntwo", 5, 5},
	{"down then up", "one\ntwo", 2, 2, {{kDown, 0}, {kUp, 0}}, "one\ntwo", 2, 2},
	{"down past a short line keeps the column", "abcd\nx\nabcd", 3, 3, {{kDown, 0}, {kDown, 0}},
		"abcd\nx\nabcd", 10, 10},
	{"up on the first line goes to the start", "abc", 2, 2, {{kUp, 0}}, "abc", 0, 0},
	{"enter breaks the line", "ab", 1, 1, {{kEnter, 0}}, "a\nb", 2, 2},
	{"command keys are not text", "ab", 2, 2, {{"x", B_COMMAND_KEY}}, "ab", 2, 2},
};

TEST_F(TextViewTest, KeySequences_EditTheTextAndTheSelection)
{
	for (const EditCase& test : kEditCases) {
		SCOPED_TRACE(test.name);
		// The cases share one view, so each sets its own text and selection. The text comes first
		// because the selection's offsets refer to it.
		WithLock(fWindow, [&] {
			fView->SetText(test.text);
			fView->Select(test.selStart, test.selEnd);
			fView->MakeFocus(true);
		});
		for (const Key& key : test.keys)
			Type(fWindow, key.bytes, key.modifiers);
		// The window handles the keys in its own time, so the result can be read only once it is
		// idle.
		ASSERT_TRUE(WaitIdle(fWindow));
		WithLock(fWindow, [&] {
			int32 start, end;
			fView->GetSelection(&start, &end);
			EXPECT_STREQ(fView->Text(), test.expected);
			EXPECT_EQ(start, test.expectedStart);
			EXPECT_EQ(end, test.expectedEnd);
		});
	}
}

TEST_F(TextViewTest, NotEditable_MovesTheCaretButKeepsTheText)
{
	WithLock(fWindow, [&] {
		fView->SetText("abc");
		fView->MakeEditable(false);
		fView->MakeFocus(true);
	});
	// Of these keys only Left has an effect: it moves the caret from 3 to 2. Delete then comes
	// with "c" after the caret, so an unchanged "abc" shows that it was refused and did not merely
	// lack a character to remove.
	for (const char* bytes : {"x", kBackspace, kLeft, kDelete, kEnter})
		Type(fWindow, bytes);
	ASSERT_TRUE(WaitIdle(fWindow));
	WithLock(fWindow, [&] {
		int32 start, end;
		fView->GetSelection(&start, &end);
		EXPECT_STREQ(fView->Text(), "abc");
		EXPECT_EQ(start, 2);
		EXPECT_EQ(end, 2);
	});
}

TEST_F(TextViewTest, Mouse_PutsTheCaret_AndShiftClickExtends_UnlessNotSelectable)
{
	BPoint second;
	WithLock(fWindow, [&] {
		fView->SetText("abcdef");
		// Just right of the middle of "c": the caret goes after it.
		BPoint c = fView->PointAt(2);
		BPoint d = fView->PointAt(3);
		// The middle between the left edges of "c" and "d", plus one pixel, is nearer to "d", so
		// the click resolves to offset 3. Adding 2 to y keeps the point inside the line.
		second = fView->ConvertToWindow(BPoint((c.x + d.x) / 2 + 1, c.y + 2));
	});
	Click(fWindow, second);
	ASSERT_TRUE(WaitIdle(fWindow));
	int32 start, end;
	WithLock(fWindow, [&] {
		fView->GetSelection(&start, &end);
		EXPECT_TRUE(fView->IsFocus());
		EXPECT_EQ(start, 3);
		EXPECT_EQ(end, 3);
	});
	using BPrivate::WindowAccess;
	BPoint origin;
	// The left edge of the first line stands for offset 0. With Shift held, the caret left at 3 by
	// the first click stays as the other end, which gives the selection 0 to 3.
	WithLock(fWindow, [&] { origin = fView->ConvertToWindow(BPoint(0, 2)); });
	Post(fWindow,
		WindowAccess::MouseMessage(B_MOUSE_DOWN, origin, B_PRIMARY_MOUSE_BUTTON, 1, B_SHIFT_KEY));
	Post(fWindow, WindowAccess::MouseMessage(B_MOUSE_UP, origin, 0, 1, B_SHIFT_KEY));
	ASSERT_TRUE(WaitIdle(fWindow));
	WithLock(fWindow, [&] {
		fView->GetSelection(&start, &end);
		EXPECT_EQ(start, 0);
		EXPECT_EQ(end, 3);
		fView->MakeSelectable(false);
	});
	// The same click put the caret at 3 before. Now that the view isn't selectable, the selection
	// 0 to 3 must survive it.
	Click(fWindow, second);
	ASSERT_TRUE(WaitIdle(fWindow));
	WithLock(fWindow, [&] {
		fView->GetSelection(&start, &end);
		EXPECT_EQ(start, 0);
		EXPECT_EQ(end, 3);
	});
}

TEST_F(TextViewTest, SetFontAndColor_OnTheSelection_SplitsRuns_AndGetFontAndColorReadsThem)
{
	WithLock(fWindow, [&] {
		const rgb_color red = make_color(255, 0, 0);
		fView->SetStylable(true);
		fView->SetText("abcdef");
		fView->Select(2, 4);
		// A null font leaves the font alone and changes just the colour. The text falls into the
		// runs 0 to 2, 2 to 4 and 4 to 6.
		fView->SetFontAndColor(nullptr, B_FONT_ALL, &red);
		EXPECT_EQ(fView->CountRuns(), 3);
		rgb_color color;
		BFont font;
		for (int32 offset = 0; offset < 6; offset++) {
			fView->GetFontAndColor(offset, &font, &color);
			bool inside = offset >= 2 && offset < 4;
			EXPECT_EQ(color.red, inside ? 255 : 0) << offset;
			EXPECT_EQ(font, *be_plain_font) << offset;
		}

		// The same style again over the whole text leaves one run.
		const rgb_color black = make_color(0, 0, 0);
		// This overload takes a range and doesn't use the selection, which is still 2 to 4.
		fView->SetFontAndColor(0, 6, nullptr, B_FONT_ALL, &black);
		EXPECT_EQ(fView->CountRuns(), 1);

		// Typing at the end of a run continues its style.
		fView->SetFontAndColor(0, 3, be_bold_font, B_FONT_ALL);
		// Offset 3 is the border between the bold "abc" and the plain "def". The inserted "X"
		// takes its style from the run before it, so offset 3 is bold and "d", now at 4, stays
		// plain.
		fView->Insert(3, "X", 1);
		EXPECT_STREQ(fView->Text(), "abcXdef");
		fView->GetFontAndColor(3, &font);
		EXPECT_EQ(font, *be_bold_font);
		fView->GetFontAndColor(4, &font);
		EXPECT_EQ(font, *be_plain_font);

		// Deleting the bold part merges what is left into one run.
		fView->Delete(0, 4);
		EXPECT_STREQ(fView->Text(), "def");
		EXPECT_EQ(fView->CountRuns(), 1);
		fView->GetFontAndColor(0, &font);
		EXPECT_EQ(font, *be_plain_font);
	});
}

TEST_F(TextViewTest, BoldThenSizeOfTheSelection_AsTheAboutBoxDoesIt)
{
	WithLock(fWindow, [&] {
		fView->SetText("Tovaris\nThe rest of the text");
		fView->SetStylable(true);
		// Offsets 0 to 7 cover "Tovaris" without its line break, so the break and the second line,
		// which starts at 8, keep the plain font.
		fView->Select(0, 7);
		fView->SetFontAndColor(be_bold_font, B_FONT_ALL);
		BFont font;
		// The font is read back from the text before its size is changed, so that setting it again
		// with B_FONT_ALL keeps the bold face.
		fView->GetFontAndColor(2, &font);
		font.SetSize(24);
		fView->SetFontAndColor(&font, B_FONT_ALL);

		BFont name;
		fView->GetFontAndColor(0, &name);
		EXPECT_EQ(name.Size(), 24);
		EXPECT_TRUE(name.Face() & B_BOLD_FACE);
		BFont rest;
		fView->GetFontAndColor(8, &rest);
		EXPECT_EQ(rest, *be_plain_font);
		EXPECT_EQ(fView->CountRuns(), 2);
		// A line is as high as its own fonts need, so the 24 point name makes the first line
		// taller than the second.
		EXPECT_GT(fView->LineHeight(0), fView->LineHeight(1));

		// Over both runs only what they share is reported.
		uint32 mode;
		bool sameColor;
		// The selection 5 to 10 takes in the last two letters of the bold name and the start of
		// the plain text. The font returned is the one at its start, hence size 24, while the mode
		// has bits only for the properties that agree throughout: shear does, size and style
		// don't.
		fView->Select(5, 10);
		fView->GetFontAndColor(&font, &mode, nullptr, &sameColor);
		EXPECT_EQ(font.Size(), 24);
		EXPECT_FALSE(mode & B_FONT_SIZE);
		EXPECT_FALSE(mode & B_FONT_FAMILY_AND_STYLE);
		EXPECT_TRUE(mode & B_FONT_SHEAR);
		EXPECT_TRUE(sameColor);
		fView->Select(0, 7);
		fView->GetFontAndColor(&font, &mode);
		// Within a single run everything agrees, so the mode has all its bits.
		EXPECT_EQ(mode, (uint32)B_FONT_ALL);
	});
}

TEST_F(TextViewTest, NotStylable_SetFontAndColor_AppliesToTheWholeText)
{
	WithLock(fWindow, [&] {
		fView->SetText("abcdef");
		// The selection covers only "b". Finding the new size at offset 5 shows that it was
		// ignored.
		fView->Select(1, 2);
		BFont big(be_plain_font);
		big.SetSize(20);
		fView->SetFontAndColor(&big, B_FONT_SIZE);
		EXPECT_EQ(fView->CountRuns(), 1);
		BFont font;
		fView->GetFontAndColor(5, &font);
		EXPECT_EQ(font.Size(), 20);
	});
}

// One wrapping case. The line starts are byte offsets, and their number is also the expected
// number of lines.
struct WrapCase {
	const char* name;
	const char* text;
	// The text rect is as wide as this text in the plain font; null for a wide one.
	const char* widthOf;
	bool wrap;
	std::vector<int32> lineStarts;
};

// In "two words to a line" the space after "bbb" doesn't have to fit: it stays at the end of the
// first line, and the second starts at 8. In "line breaks" the breaks are at 1, 2 and 4, so lines
// start at 2, 3 and 5, the last one empty. In "a long word is cut" there is no space to break at,
// so the word is divided after every four letters.
const WrapCase kWrapCases[] = {
	{"empty", "", nullptr, true, {0}},
	{"one short line", "aaa bbb", nullptr, true, {0}},
	{"line breaks", "a\n\nb\n", nullptr, true, {0, 2, 3, 5}},
	{"two words to a line", "aaa bbb ccc", "aaa bbb", true, {0, 8}},
	{"a word to a line", "aaa bbb ccc", "aaa", true, {0, 4, 8}},
	{"spaces stay at the end of the line", "aaa   bbb", "aaa", true, {0, 6}},
	{"no wrap", "aaa bbb ccc", "aaa", false, {0}},
	{"a long word is cut", "abcdefghij", "abcd", true, {0, 4, 8}},
	{"wrapped and broken", "aaa bbb\nccc", "aaa", true, {0, 4, 8}},
	// Many spaces to choose from: the last one that fits, wherever it is among them.
	{"the last space of many fits", "a b c d e f g h i j", "a b c d e", true, {0, 10}},
	{"the first space of many fits", "aa bb cc dd ee", "aa", true, {0, 3, 6, 9, 12}},
	{"a middle space fits", "aa bb cc dd ee ff gg", "aa bb cc", true, {0, 9, 18}},
};

TEST_F(TextViewTest, WordWrap_BreaksLinesAtSpacesThatFit)
{
	for (const WrapCase& test : kWrapCases) {
		SCOPED_TRACE(test.name);
		WithLock(fWindow, [&] {
			float width = test.widthOf != nullptr ? be_plain_font->StringWidth(test.widthOf) : 280;
			fView->SetWordWrap(test.wrap);
			// A BRect includes both its edges, so a right edge of width - 1 gives a rect exactly
			// width pixels wide.
			fView->SetTextRect(BRect(0, 0, width - 1, 180));
			fView->SetText(test.text);
			// A wrong count ends only this lambda: the checks per line below are skipped, and the
			// loop goes on to the next case.
			ASSERT_EQ(fView->CountLines(), (int32)test.lineStarts.size());
			for (size_t line = 0; line < test.lineStarts.size(); line++) {
				// The offset where a line starts belongs to that line and not to the end of the
				// one before, and its x is 0 at the left edge.
				EXPECT_EQ(fView->LineAt(test.lineStarts[line]), (int32)line);
				EXPECT_EQ(fView->PointAt(test.lineStarts[line]).x, 0) << line;
			}
			// All lines use one font, so the whole height is the height of the first line times
			// their number.
			EXPECT_FLOAT_EQ(fView->TextHeight(0, fView->CountLines() - 1),
				fView->LineHeight(0) * (float)test.lineStarts.size());
		});
	}
}

// A change made to text that is already laid out, the number of lines expected after it, and
// whether the first line must have grown.
struct RelayoutCase {
	const char* name;
	std::function<void(BTextView*)> change;
	int32 lines;
	bool taller;
};

// Lines asked for once and then changed under them are laid out again.
TEST_F(TextViewTest, Lines_FollowEveryChange_MadeAfterTheyWereRead)
{
	const RelayoutCase cases[] = {
		{"larger font",
			[](BTextView* view) {
				BFont big(be_plain_font);
				// At 30 points the text still fits the 280 pixel line, so the count stays 1 and
				// only the height shows the new layout.
				big.SetSize(30);
				view->SetFontAndColor(&big, B_FONT_SIZE);
			},
			1, true},
		{"narrower text rect",
			[](BTextView* view) {
				view->SetTextRect(BRect(0, 0, be_plain_font->StringWidth("aaa") - 1, 180));
			},
			3, false},
		{"inserted line break", [](BTextView* view) { view->Insert(3, "\n", 1); }, 2, false},
		{"new text", [](BTextView* view) { view->SetText("a\nb\nc\nd"); }, 4, false},
		{"no wrap",
			[](BTextView* view) {
				// The narrow rect alone would give three lines, as in the case above; turning the
				// wrap off must bring them back to one.
				view->SetTextRect(BRect(0, 0, be_plain_font->StringWidth("aaa") - 1, 180));
				view->SetWordWrap(false);
			},
			1, false},
	};
	for (const RelayoutCase& test : cases) {
		SCOPED_TRACE(test.name);
		WithLock(fWindow, [&] {
			// The cases share one view, so the wrap, the rect, the text and the font are all put
			// back first. The first case, for one, leaves a 30 point font behind.
			fView->SetWordWrap(true);
			fView->SetTextRect(BRect(0, 0, 279, 180));
			fView->SetText("aaa bbb ccc");
			fView->SetFontAndColor(be_plain_font, B_FONT_ALL);
			// Reading the count and the height here makes the view lay out its lines before the
			// change, so stale results would show up in the checks after it.
			ASSERT_EQ(fView->CountLines(), 1);
			float height = fView->LineHeight(0);
			test.change(fView);
			EXPECT_EQ(fView->CountLines(), test.lines);
			EXPECT_EQ(fView->LineHeight(0) > height, test.taller);
		});
	}
}

TEST_F(TextViewTest, FocusedSelection_IsDrawnHighlighted_AndTheTextInItsColour)
{
	using BPrivate::WindowAccess;
	WithLock(fWindow, [&] {
		const rgb_color red = make_color(255, 0, 0);
		fView->SetStylable(true);
		BFont big(be_bold_font);
		// Large bold letters have strokes thick enough to hold pixels of full red, not just
		// blended edges.
		big.SetSize(30);
		fView->SetText("MMMM MMMM");
		fView->SetFontAndColor(0, 9, &big, B_FONT_ALL, &red);
		fView->Select(5, 9);
	});
	ASSERT_TRUE(tovaris_test::WaitUntil([&] { return fWindow->IsActive(); }));
	// Scans the pixels from one offset to another, both of which must be on the same line. Strong
	// red counts as text. Equal red and green below 255 count as highlight: that is a grey, while
	// the white background has 255 in both. Black letters would pass for grey as well, so the text
	// has to be coloured.
	auto countColors = [&](int32 from, int32 to, bool* red, bool* highlight) {
		*red = *highlight = false;
		BPoint start = fView->ConvertToWindow(fView->PointAt(from));
		BPoint end = fView->ConvertToWindow(fView->PointAt(to));
		for (float x = start.x; x < end.x; x++) {
			for (float y = start.y; y < start.y + fView->LineHeight(0); y++) {
				rgb_color pixel = WindowAccess::ReadPixel(fWindow, BPoint(x, y));
				*red = *red || (pixel.red > 200 && pixel.green < 80);
				*highlight = *highlight || (pixel.red == pixel.green && pixel.red < 255);
			}
		}
	};
	WithLock(fWindow, [&] {
		bool red, highlight;
		// Without the focus, the selection is not shown.
		countColors(5, 9, &red, &highlight);
		EXPECT_TRUE(red);
		EXPECT_FALSE(highlight);
		// The selection 5 to 9 was set before the view had the focus, so gaining the focus alone
		// must bring out the highlight.
		fView->MakeFocus(true);
		countColors(5, 9, &red, &highlight);
		EXPECT_TRUE(red);
		EXPECT_TRUE(highlight);
		// The first word lies outside the selection, so it must stay without highlight even with
		// the focus.
		countColors(0, 4, &red, &highlight);
		EXPECT_FALSE(highlight);
	});
}

} // namespace
