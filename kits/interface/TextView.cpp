/*
 * Holds a UTF-8 string with its style runs, a selection and a table of laid-out lines, and edits,
 * measures and draws from them. Edits reach the string through InsertText and DeleteText, which
 * also move the run offsets; the caller then places anchor and caret and calls _Changed to mark
 * the lines stale, scroll and repaint. Measuring, hit testing and drawing go through _Lines(),
 * which lays the text out again when it is stale. Runs are sorted by offset with the first at 0,
 * and line offsets ascend too, so _RunAt and LineAt can search them by halves.
 */
#include "TextView.h"

#include "FontPrivate.h"
#include "Window.h"

#include <Message.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// UTF-8 bytes of the form 10xxxxxx continue a character. In the pair 0xc3 0xa9 the second byte
// masks to 0x80 and counts, while the first masks to 0xc0 and starts the character.
bool IsContinuationByte(char byte)
{
	return ((unsigned char)byte & 0xc0) == 0x80;
}

bool SameColor(rgb_color a, rgb_color b)
{
	return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}

// The offsets are left out on purpose: _MergeRuns asks whether two neighbours could be one run.
bool SameStyle(const text_run& a, const text_run& b)
{
	return a.font == b.font && SameColor(a.color, b.color);
}

// The properties GetFontAndColor probes one at a time. A property left out of this list would be
// reported as shared by the whole selection, since the answer starts with all bits set.
constexpr uint32 kFontProperties[] = {B_FONT_FAMILY_AND_STYLE, B_FONT_SIZE, B_FONT_SHEAR,
	B_FONT_ROTATION, B_FONT_SPACING, B_FONT_ENCODING, B_FONT_FACE, B_FONT_FLAGS};

} // namespace

BTextView::BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
	uint32 flags)
	: BView(frame, name, resizingMode, flags),
	  fTextRect(textRect)
{
	_Init(nullptr, nullptr);
}

BTextView::BTextView(BRect frame, const char* name, BRect textRect, const BFont* initialFont,
	const rgb_color* initialColor, uint32 resizingMode, uint32 flags)
	: BView(frame, name, resizingMode, flags),
	  fTextRect(textRect)
{
	_Init(initialFont, initialColor);
}

BTextView::~BTextView()
{
}

// Leaves exactly one run, at offset 0. The rest of the class indexes fRuns without asking whether
// it is empty, so a run has to exist before anything is measured.
void BTextView::_Init(const BFont* font, const rgb_color* color)
{
	text_run run{0, BFont(), HighColor()};
	if (font != nullptr)
		run.font = *font;
	else
		GetFont(&run.font);
	if (color != nullptr)
		run.color = *color;
	fRuns.push_back(run);
	_Layout();
}

// ---- the text ----

void BTextView::SetText(const char* text)
{
	// A null text counts as length 0 and so clears the view.
	SetText(text, text != nullptr ? (int32)strlen(text) : 0);
}

// Removes the old text and inserts the new one through the two virtual hooks, so a subclass hears
// of both steps. An empty old text skips the first, an empty or null new text the second.
void BTextView::SetText(const char* text, int32 length)
{
	if (!fText.empty())
		DeleteText(0, TextLength());
	// strnlen stops at a terminator before `length`, so a length larger than the string is
	// harmless.
	if (text != nullptr && length > 0)
		InsertText(text, (int32)strnlen(text, (size_t)length), 0);
	fAnchor = fCaret = TextLength();
	_Changed();
}

void BTextView::Insert(const char* text)
{
	// A null text leaves the selection alone, whereas an empty string goes on to _Replace and
	// deletes the selected text.
	if (text == nullptr)
		return;
	int32 start, end;
	GetSelection(&start, &end);
	_Replace(start, end, text, (int32)strlen(text));
}

void BTextView::Insert(int32 offset, const char* text, int32 length)
{
	if (text == nullptr || length <= 0)
		return;
	// Clamping moves the offset back to the start of a character, so an insertion cannot split
	// one.
	offset = _Clamp(offset);
	// The count is taken anew because the shifts of anchor and caret below must match the bytes
	// really inserted.
	length = (int32)strnlen(text, (size_t)length);
	InsertText(text, length, offset);
	// The selection keeps to the characters it covered.
	if (fAnchor >= offset)
		fAnchor += length;
	// A caret exactly at the offset moves as well. With anchor 2 and caret 5, three bytes inserted
	// at 2 give 5 and 8.
	if (fCaret >= offset)
		fCaret += length;
	_Changed();
}

void BTextView::Delete()
{
	int32 start, end;
	GetSelection(&start, &end);
	_Replace(start, end, nullptr, 0);
}

void BTextView::Delete(int32 start, int32 finish)
{
	start = _Clamp(start);
	finish = _Clamp(finish);
	// A reversed range is ignored rather than swapped.
	if (start >= finish)
		return;
	DeleteText(start, finish);
	// Offsets behind the range move back by its length, those inside fall to its start, those
	// before it stay. Deleting 2 to 5 takes 7 to 4, 3 to 2 and leaves 1.
	auto follow = [&](int32 offset) {
		return offset >= finish ? offset - (finish - start) : std::min(offset, start);
	};
	fAnchor = follow(fAnchor);
	fCaret = follow(fCaret);
	_Changed();
}

// The buffer needs room for the copied bytes and one more for the terminator. Offsets are limited
// to the text but not moved to a character's start, so the copy may begin or end inside a
// character.
void BTextView::GetText(int32 offset, int32 length, char* buffer) const
{
	if (buffer == nullptr)
		return;
	offset = std::clamp(offset, (int32)0, TextLength());
	// Relies on the offset being clamped already; otherwise the upper limit could fall below 0,
	// which std::clamp does not allow.
	length = std::clamp(length, (int32)0, TextLength() - offset);
	memcpy(buffer, fText.data() + offset, (size_t)length);
	buffer[length] = '\0';
}

char BTextView::ByteAt(int32 offset) const
{
	return offset >= 0 && offset < TextLength() ? fText[(size_t)offset] : '\0';
}

// Expects an offset within the text and a length of bytes that exist; the callers see to both.
// Selection and lines are left to the caller.
void BTextView::InsertText(const char* text, int32 length, int32 offset)
{
	fText.insert((size_t)offset, text, (size_t)length);
	// Inserted text takes the style of the character before it, or of the first run at the
	// start of the text.
	for (text_run& run : fRuns) {
		// With runs at 0 and 5, three bytes inserted at 5 move the second run to 8, so the new
		// bytes belong to the first. An insertion at 0 leaves the run at 0 in place, so the text
		// still starts with a run.
		if (run.offset > offset || (run.offset == offset && offset > 0))
			run.offset += length;
	}
}

void BTextView::DeleteText(int32 fromOffset, int32 toOffset)
{
	fText.erase((size_t)fromOffset, (size_t)(toOffset - fromOffset));
	for (text_run& run : fRuns) {
		// Runs behind the deleted bytes move with their text, and runs that began inside collapse
		// to its start. Deleting 2 to 6 turns run offsets 0, 3 and 8 into 0, 2 and 4.
		if (run.offset >= toOffset)
			run.offset -= toOffset - fromOffset;
		else if (run.offset > fromOffset)
			run.offset = fromOffset;
	}
	// Has to follow the erase, because _MergeRuns compares the offsets with the new text length.
	_MergeRuns();
}

// The common step of typing, deleting and inserting at the selection. It expects start <= end,
// both at character starts; replacing 2 to 5 by one byte leaves the caret at 3.
void BTextView::_Replace(int32 start, int32 end, const char* text, int32 length)
{
	if (end > start)
		DeleteText(start, end);
	if (length > 0)
		InsertText(text, length, start);
	fAnchor = fCaret = start + length;
	_Changed();
}

// Runs squeezed to one offset leave the last, which styles what follows; runs beyond the text
// go, the first always stays; neighbours of the same style become one.
void BTextView::_MergeRuns()
{
	std::vector<text_run> merged;
	for (const text_run& run : fRuns) {
		// Offsets ascend, so once one run lies at or beyond the end, the rest do too. With an
		// empty text the offsets are 0 and this test does not apply.
		if (!merged.empty() && run.offset >= TextLength() && run.offset > 0)
			break;
		if (!merged.empty() && merged.back().offset == run.offset)
			merged.back() = run;
		else if (merged.empty() || !SameStyle(merged.back(), run))
			merged.push_back(run);
	}
	// Keeps the rule that the first run starts at 0, so that each offset has a run covering it.
	merged.front().offset = 0;
	fRuns = std::move(merged);
}

void BTextView::_Changed()
{
	// The caret's x may have changed with the text, so the next move up or down takes a new one.
	fGoalX = -1;
	// Comes before the scrolling, which measures the text and must not see the old lines.
	_Layout();
	// Only the user's own editing follows the caret; text the program sets shows from its start
	// while the view does not have the focus.
	if (IsFocus())
		ScrollToOffset(fCaret);
	else
		ScrollTo(0, 0);
	// Needed even after the scrolling, because ScrollTo returns without repainting when the origin
	// stays the same.
	Invalidate();
}

// ---- selection ----

int32 BTextView::_Clamp(int32 offset) const
{
	offset = std::clamp(offset, (int32)0, TextLength());
	// The end of the text holds no byte to look at and is a valid place as it is. Inside a
	// two-byte character at 0, offset 1 goes back to 0.
	while (offset > 0 && offset < TextLength() && IsContinuationByte(fText[(size_t)offset]))
		offset--;
	return offset;
}

// Steps back one byte, then over continuation bytes: behind a three-byte character at 4, offset 7
// becomes 4.
int32 BTextView::_PreviousChar(int32 offset) const
{
	if (offset <= 0)
		return 0;
	offset--;
	while (offset > 0 && IsContinuationByte(fText[(size_t)offset]))
		offset--;
	return offset;
}

int32 BTextView::_NextChar(int32 offset) const
{
	if (offset >= TextLength())
		return TextLength();
	offset++;
	while (offset < TextLength() && IsContinuationByte(fText[(size_t)offset]))
		offset++;
	return offset;
}

void BTextView::Select(int32 startOffset, int32 endOffset)
{
	startOffset = _Clamp(startOffset);
	endOffset = _Clamp(endOffset);
	if (endOffset < startOffset)
		std::swap(startOffset, endOffset);
	// The anchor takes the lower end whatever the order of the arguments, so a later Shift move
	// changes the upper end.
	fAnchor = startOffset;
	fCaret = endOffset;
	fGoalX = -1;
	Invalidate();
}

void BTextView::SelectAll()
{
	Select(0, TextLength());
}

void BTextView::GetSelection(int32* startOffset, int32* endOffset) const
{
	if (startOffset != nullptr)
		*startOffset = std::min(fAnchor, fCaret);
	if (endOffset != nullptr)
		*endOffset = std::max(fAnchor, fCaret);
}

// Takes the offset as given, so callers pass one within the text and at a character's start.
// Without `extend` the anchor follows and the selection is gone.
void BTextView::_MoveCaret(int32 offset, bool extend)
{
	fCaret = offset;
	if (!extend)
		fAnchor = offset;
	ScrollToOffset(fCaret);
	Invalidate();
}

// ---- styles ----

int32 BTextView::_RunAt(int32 offset) const
{
	// Finds the first run that starts beyond the offset; the one before it covers the offset. With
	// runs at 0, 4 and 9, offset 3 gives index 0, offset 4 index 1, and the end of the text the
	// last run.
	auto after = std::upper_bound(fRuns.begin(), fRuns.end(), offset,
		[](int32 value, const text_run& run) { return value < run.offset; });
	return std::max((int32)(after - fRuns.begin()) - 1, (int32)0);
}

void BTextView::SetFontAndColor(const BFont* font, uint32 mode, const rgb_color* color)
{
	int32 start, end;
	GetSelection(&start, &end);
	SetFontAndColor(start, end, font, mode, color);
}

void BTextView::SetFontAndColor(int32 startOffset, int32 endOffset, const BFont* font, uint32 mode,
	const rgb_color* color)
{
	if (!fStylable) {
		startOffset = 0;
		// At least 1, so that the run at 0 lies inside the range even when the text is empty and
		// later typing gets the new style.
		endOffset = std::max(TextLength(), (int32)1);
	} else {
		startOffset = _Clamp(startOffset);
		endOffset = _Clamp(endOffset);
		if (startOffset >= endOffset)
			return;
	}
	// Runs begin where the range begins and where it ends, so that it covers whole runs.
	for (int32 boundary : {startOffset, endOffset}) {
		// No run may begin at or past the end of the text, and a range reaching there needs no
		// split.
		if (boundary >= TextLength())
			continue;
		// Looked up anew for each boundary, since the first split shifts the indices. One run at 0
		// and the range 3 to 6 give runs at 0, 3 and 6, of which the loop below changes the middle
		// one.
		int32 index = _RunAt(boundary);
		if (fRuns[(size_t)index].offset != boundary) {
			text_run split = fRuns[(size_t)index];
			split.offset = boundary;
			fRuns.insert(fRuns.begin() + index + 1, split);
		}
	}
	for (text_run& run : fRuns) {
		if (run.offset < startOffset || run.offset >= endOffset)
			continue;
		if (font != nullptr)
			BPrivate::FontAccess::Assign(&run.font, *font, mode);
		if (color != nullptr)
			run.color = *color;
	}
	// The new style may equal that of a neighbour, which makes the splits superfluous.
	_MergeRuns();
	_Layout();
	Invalidate();
}

void BTextView::GetFontAndColor(int32 offset, BFont* font, rgb_color* color) const
{
	const text_run& run = fRuns[(size_t)_RunAt(_Clamp(offset))];
	if (font != nullptr)
		*font = run.font;
	if (color != nullptr)
		*color = run.color;
}

void BTextView::GetFontAndColor(BFont* font, uint32* mode, rgb_color* color, bool* sameColor) const
{
	int32 start, end;
	GetSelection(&start, &end);
	int32 first = _RunAt(start);
	// The end is exclusive, hence the last selected byte decides: a selection of 0 to 4 does not
	// count a run starting at 4. An empty selection looks at a single run and finds all shared.
	int32 last = end > start ? _RunAt(end - 1) : first;
	const text_run& run = fRuns[(size_t)first];
	if (font != nullptr)
		*font = run.font;
	if (color != nullptr)
		*color = run.color;
	uint32 shared = B_FONT_ALL;
	bool colorShared = true;
	for (int32 i = first + 1; i <= last; i++) {
		const text_run& other = fRuns[(size_t)i];
		colorShared = colorShared && SameColor(other.color, run.color);
		for (uint32 property : kFontProperties) {
			// A copy of the first run's font takes one property from the other run. If that makes
			// it differ from the first, the property is not shared and its bit goes.
			BFont probe(run.font);
			BPrivate::FontAccess::Assign(&probe, other.font, property);
			if (probe != run.font)
				shared &= ~property;
		}
	}
	if (mode != nullptr)
		*mode = shared;
	if (sameColor != nullptr)
		*sameColor = colorShared;
}

// ---- layout ----

void BTextView::MakeEditable(bool editable)
{
	fEditable = editable;
	Invalidate();
}

void BTextView::MakeSelectable(bool selectable)
{
	fSelectable = selectable;
	Invalidate();
}

void BTextView::SetWordWrap(bool wrap)
{
	fWordWrap = wrap;
	_Layout();
	Invalidate();
}

void BTextView::SetTextRect(BRect rect)
{
	fTextRect = rect;
	_Layout();
	Invalidate();
}

// Sums the pieces of [start, end) run by run, each measured in its own font. An empty range gives
// 0. It must not ask for lines, because the layout itself uses it.
float BTextView::_Width(int32 start, int32 end) const
{
	float width = 0;
	for (int32 index = _RunAt(start); start < end; index++) {
		int32 runEnd = index + 1 < CountRuns() ? fRuns[(size_t)index + 1].offset : TextLength();
		int32 pieceEnd = std::min(end, runEnd);
		width += fRuns[(size_t)index].font.StringWidth(fText.data() + start, pieceEnd - start);
		start = pieceEnd;
	}
	return width;
}

void BTextView::_LineMetrics(int32 start, int32 end, float* ascent, float* height) const
{
	// An empty line is as high as the style typed text there would get.
	int32 first = _RunAt(start > 0 && start == end ? start - 1 : start);
	int32 last = end > start ? _RunAt(end - 1) : first;
	// Ascent and depth are maximised separately because the runs of a line share one baseline:
	// ascents 10 and 14 with depths 6 and 3 give a height of 14 + 6 = 20.
	float maxAscent = 0;
	float maxBelow = 0;
	for (int32 i = first; i <= last; i++) {
		font_height metrics;
		fRuns[(size_t)i].font.GetHeight(&metrics);
		maxAscent = std::max(maxAscent, metrics.ascent);
		maxBelow = std::max(maxBelow, metrics.descent + metrics.leading);
	}
	*ascent = std::ceil(maxAscent);
	*height = *ascent + std::ceil(maxBelow);
}

void BTextView::_Layout()
{
	fLinesValid = false;
}

// The reference is to the cached vector, so its contents change when the lines are next laid out
// after an edit.
const std::vector<BTextView::Line>& BTextView::_Lines() const
{
	if (fLinesValid)
		return fLines;
	fLines.clear();
	float top = fTextRect.top;
	int32 start = 0;
	// An empty text or one ending in a line break still gets a last, empty line, so there is at
	// least one: "a\n" gives the paragraphs 0 to 1 and 2 to 2. The clamping to CountLines() - 1
	// elsewhere rests on this.
	while (true) {
		size_t lineBreak = fText.find('\n', (size_t)start);
		int32 end = lineBreak == std::string::npos ? TextLength() : (int32)lineBreak;
		_LayoutParagraph(start, end, &top);
		if (lineBreak == std::string::npos)
			break;
		start = end + 1;
	}
	fLinesValid = true;
	return fLines;
}

void BTextView::_LayoutParagraph(int32 start, int32 end, float* top) const
{
	// Both edges of a rectangle belong to it, so 0 to 99 is 100 wide although Width() is 99. A
	// rectangle of width 0 or less switches wrapping off below.
	float maxWidth = fTextRect.Width() + 1;
	int32 lineStart = start;
	while (true) {
		int32 next = end;
		if (fWordWrap && maxWidth > 1 && _Width(lineStart, end) > maxWidth) {
			// The last word that still fits ends the line; the spaces after it stay on it. Text
			// grows wider with every character, so the spaces are searched by halves.
			std::vector<int32> spaces;
			for (int32 i = lineStart + 1; i < end; i++) {
				if (fText[(size_t)i] == ' ')
					spaces.push_back(i);
			}
			size_t fitting = 0;
			size_t beyond = spaces.size();
			// Spaces before `fitting` are known to fit and those from `beyond` on are known not
			// to; the loop ends when the two meet.
			while (fitting < beyond) {
				size_t middle = (fitting + beyond) / 2;
				if (_Width(lineStart, spaces[middle]) > maxWidth)
					beyond = middle;
				else
					fitting = middle + 1;
			}
			next = -1;
			if (fitting > 0) {
				// In "aa bb cc" the spaces are at 2 and 5. If the text up to 5 fits but the whole
				// does not, the break is at 5, moves past the space to 6, and the next line starts
				// with "cc".
				next = spaces[fitting - 1];
				while (next < end && fText[(size_t)next] == ' ')
					next++;
			}
			// A word wider than the line is cut between characters, one at least.
			if (next < 0) {
				// Taking one character even if it is too wide guarantees progress; without it the
				// outer loop would never end.
				next = _NextChar(lineStart);
				while (next < end && _Width(lineStart, _NextChar(next)) <= maxWidth)
					next = _NextChar(next);
			}
		}
		Line line{lineStart, *top, 0, 0};
		_LineMetrics(lineStart, next, &line.ascent, &line.height);
		fLines.push_back(line);
		*top += line.height;
		// Also ends the paragraph when trailing spaces carried the break to its end, so no empty
		// line follows them.
		if (next >= end)
			return;
		lineStart = next;
	}
}

int32 BTextView::LineAt(int32 offset) const
{
	auto after = std::upper_bound(_Lines().begin(), _Lines().end(), offset,
		[](int32 value, const Line& line) { return value < line.offset; });
	return std::max((int32)(after - _Lines().begin()) - 1, (int32)0);
}

int32 BTextView::_LineEnd(int32 line) const
{
	return line + 1 < CountLines() ? _Lines()[(size_t)line + 1].offset : TextLength();
}

float BTextView::LineHeight(int32 lineNumber) const
{
	lineNumber = std::clamp(lineNumber, (int32)0, CountLines() - 1);
	return _Lines()[(size_t)lineNumber].height;
}

// Both lines are included; a start line behind the end line gives 0.
float BTextView::TextHeight(int32 startLine, int32 endLine) const
{
	startLine = std::clamp(startLine, (int32)0, CountLines() - 1);
	endLine = std::clamp(endLine, (int32)0, CountLines() - 1);
	float height = 0;
	for (int32 i = startLine; i <= endLine; i++)
		height += _Lines()[(size_t)i].height;
	return height;
}

BPoint BTextView::PointAt(int32 offset, float* height) const
{
	offset = _Clamp(offset);
	const Line& line = _Lines()[(size_t)LineAt(offset)];
	if (height != nullptr)
		*height = line.height;
	return BPoint(fTextRect.left + _Width(line.offset, offset), line.top);
}

int32 BTextView::OffsetAt(BPoint point) const
{
	int32 index = 0;
	// Points above the text fall to the first line and points below it to the last.
	while (index + 1 < CountLines() && point.y >= _Lines()[(size_t)index + 1].top)
		index++;
	int32 offset = _Lines()[(size_t)index].offset;
	int32 end = _LineEnd(index);
	// A line that goes on after a wrap or a line break ends before its last character.
	if (index + 1 < CountLines() && end > offset)
		end = _PreviousChar(end);
	float x = fTextRect.left;
	while (offset < end) {
		int32 next = _NextChar(offset);
		float width = _Width(offset, next);
		// The nearer side of a character wins: for one starting at x 20 and 10 wide, 24 gives the
		// offset before it and 25 the one after.
		if (point.x < x + width / 2)
			break;
		x += width;
		offset = next;
	}
	return offset;
}

void BTextView::ScrollToOffset(int32 offset)
{
	float height;
	BPoint point = PointAt(offset, &height);
	BRect bounds = Bounds();
	float dx = 0;
	float dy = 0;
	// Scrolls just far enough: for x 130 and bounds from 0 to 99, dx is 31.
	if (point.x < bounds.left)
		dx = point.x - bounds.left;
	else if (point.x > bounds.right)
		dx = point.x - bounds.right;
	if (point.y < bounds.top)
		dy = point.y - bounds.top;
	else if (point.y + height - 1 > bounds.bottom)
		dy = point.y + height - 1 - bounds.bottom;
	// Text that fits again is shown from its start.
	if (bounds.left > 0 && _Width(0, TextLength()) + fTextRect.left <= bounds.right - bounds.left)
		dx = -bounds.left;
	// Whole steps keep the origin from gaining a fraction out of measured widths.
	if (dx != 0 || dy != 0)
		ScrollBy(std::round(dx), std::round(dy));
}

// ---- drawing and input ----

bool BTextView::_Active() const
{
	return IsFocus() && Window() != nullptr && Window()->IsActive();
}

void BTextView::Draw(BRect updateRect)
{
	int32 selStart, selEnd;
	GetSelection(&selStart, &selEnd);
	// As on the platform, the selection and the caret show in the focus of the active window.
	bool active = _Active();
	rgb_color background = LowColor();
	// The runs' fonts are set for drawing only; the view keeps its own.
	BFont viewFont;
	GetFont(&viewFont);
	for (int32 index = 0; index < CountLines(); index++) {
		const Line& line = _Lines()[(size_t)index];
		// The line covers its top up to, but not including, top + height, hence the unequal
		// comparisons.
		if (line.top > updateRect.bottom || line.top + line.height <= updateRect.top)
			continue;
		int32 start = line.offset;
		int32 end = _LineEnd(index);
		// The line break belongs to the line but is not drawn.
		int32 shown = end > start && fText[(size_t)end - 1] == '\n' ? end - 1 : end;
		if (active && selStart < selEnd && selStart < end && selEnd > start) {
			float left = PointAt(std::max(selStart, start)).x;
			// A selection that goes on past this line fills it to the edge of the text rectangle.
			// Otherwise it ends one before the caret's x, as the right edge is included: x 50
			// fills up to 49.
			float right = selEnd >= end && index + 1 < CountLines()
				? fTextRect.right
				: PointAt(std::min(selEnd, shown)).x - 1;
			SetHighColor(tint_color(background, B_HIGHLIGHT_BACKGROUND_TINT));
			FillRect(BRect(left, line.top, right, line.top + line.height - 1));
		}
		float x = fTextRect.left;
		float baseline = line.top + line.ascent;
		for (int32 run = _RunAt(start); start < shown; run++) {
			int32 runEnd = run + 1 < CountRuns() ? fRuns[(size_t)run + 1].offset : TextLength();
			int32 pieceEnd = std::min(shown, runEnd);
			SetFont(&fRuns[(size_t)run].font);
			SetHighColor(fRuns[(size_t)run].color);
			DrawString(fText.data() + start, pieceEnd - start, BPoint(x, baseline));
			// DrawString leaves the pen behind the text it measured, which is where the next run
			// starts.
			x = PenLocation().x;
			start = pieceEnd;
		}
	}
	if (active && fEditable && selStart == selEnd) {
		float height;
		BPoint caret = PointAt(fCaret, &height);
		// The caret shows the colour typed text would get, that of the character before it or, at
		// the start, of the first run.
		SetHighColor(fRuns[(size_t)_RunAt(_PreviousChar(fCaret))].color);
		StrokeLine(caret, BPoint(caret.x, caret.y + height - 1));
	}
	SetFont(&viewFont);
}

void BTextView::MouseDown(BPoint where)
{
	if (!fSelectable)
		return;
	// Comes before the caret is placed: a subclass may select everything on gaining the focus, as
	// TextInput does, and the click must win over that.
	MakeFocus(true);
	uint32 modifiers = 0;
	if (BMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr)
		modifiers = (uint32)message->GetInt32("modifiers", 0);
	fGoalX = -1;
	_MoveCaret(OffsetAt(where), (modifiers & B_SHIFT_KEY) != 0);
	fSelecting = true;
	// Lets a drag go on extending the selection outside the view.
	SetMouseEventMask(B_POINTER_EVENTS);
}

void BTextView::MouseMoved(BPoint where, uint32, const BMessage*)
{
	if (fSelecting)
		_MoveCaret(OffsetAt(where), true);
}

void BTextView::MouseUp(BPoint)
{
	fSelecting = false;
}

void BTextView::KeyDown(const char* bytes, int32 numBytes)
{
	uint32 modifiers = 0;
	if (BMessage* message = Window() != nullptr ? Window()->CurrentMessage() : nullptr)
		modifiers = (uint32)message->GetInt32("modifiers", 0);
	if ((!fSelectable && !fEditable) || numBytes <= 0
		|| (modifiers & (B_COMMAND_KEY | B_CONTROL_KEY))) {
		BView::KeyDown(bytes, numBytes);
		return;
	}
	bool extend = (modifiers & B_SHIFT_KEY) != 0;
	int32 start, end;
	GetSelection(&start, &end);
	int32 line = CurrentLine();
	float goalX = fGoalX;
	// A character of several bytes switches on 0 and so skips the cases, because its first byte is
	// no key code.
	switch (numBytes == 1 ? bytes[0] : 0) {
		case B_LEFT_ARROW:
			// With a selection and no Shift the caret goes to its near end instead of one
			// character on: 3 to 7 collapses to 3.
			_MoveCaret(start < end && !extend ? start : _PreviousChar(fCaret), extend);
			return;
		case B_RIGHT_ARROW:
			_MoveCaret(start < end && !extend ? end : _NextChar(fCaret), extend);
			return;
		case B_UP_ARROW:
		case B_DOWN_ARROW: {
			if (goalX < 0)
				goalX = PointAt(fCaret).x;
			int32 target = line + (bytes[0] == B_UP_ARROW ? -1 : 1);
			if (target < 0)
				_MoveCaret(0, extend);
			else if (target >= CountLines())
				_MoveCaret(TextLength(), extend);
			else
				_MoveCaret(OffsetAt(BPoint(goalX, _Lines()[(size_t)target].top)), extend);
			// Kept for the next move up or down.
			fGoalX = goalX;
			return;
		}
		case B_HOME:
			_MoveCaret(_Lines()[(size_t)line].offset, extend);
			return;
		case B_END: {
			// Except on the last line, the line's end is already the start of the next, so the
			// caret stops before the final character.
			int32 lineEnd = _LineEnd(line);
			if (line + 1 < CountLines() && lineEnd > _Lines()[(size_t)line].offset)
				lineEnd = _PreviousChar(lineEnd);
			_MoveCaret(lineEnd, extend);
			return;
		}
		case B_BACKSPACE:
		case B_DELETE:
			if (!fEditable)
				return;
			// With nothing selected, the range grows by one whole character to the left, or for
			// Delete to the right. At the edge of the text it stays empty.
			if (start == end && bytes[0] == B_BACKSPACE)
				start = _PreviousChar(start);
			else if (start == end)
				end = _NextChar(end);
			_Replace(start, end, nullptr, 0);
			return;
		case B_ENTER:
		case B_TAB:
			if (!fEditable) {
				BView::KeyDown(bytes, numBytes);
				return;
			}
			_Replace(start, end, bytes, 1);
			return;
	}
	// The cast matters: bytes from 0x80 on would be negative in a signed char and be taken for
	// control characters.
	if ((unsigned char)bytes[0] < B_SPACE || !fEditable) {
		BView::KeyDown(bytes, numBytes);
		return;
	}
	_Replace(start, end, bytes, numBytes);
}

void BTextView::MakeFocus(bool focus)
{
	BView::MakeFocus(focus);
	// Caret and selection are drawn in the focus view, so either change of focus alters the
	// picture.
	Invalidate();
}

void BTextView::WindowActivated(bool)
{
	if (IsFocus())
		Invalidate();
}
