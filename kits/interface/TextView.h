// A view of text, as on the platform: lines broken at line breaks and, when asked, wrapped at
// word boundaries; runs of fonts and colours when stylable; a selection, editing from the
// keyboard when editable. Offsets are byte offsets into the UTF-8 text.
#pragma once

#include <View.h>

#include <string>
#include <vector>

struct text_run {
	int32 offset;
	BFont font;
	rgb_color color;
};

class BTextView : public BView {
public:
	// `textRect` is where the text is laid out, in the view's coordinates; its width is the
	// width lines wrap at. The initial font and colour default to the view's font and black.
	BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode, uint32 flags);
	BTextView(BRect frame, const char* name, BRect textRect, const BFont* initialFont,
		const rgb_color* initialColor, uint32 resizingMode, uint32 flags);
	~BTextView() override;

	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	void MouseUp(BPoint where) override;
	// Arrows, Home and End move the caret (with Shift they extend the selection); when
	// editable, Backspace and Delete remove, and characters replace the selection.
	void KeyDown(const char* bytes, int32 numBytes) override;
	void MakeFocus(bool focus = true) override;
	void WindowActivated(bool active) override;

	// The text. Replacing it puts the caret at its end, as on the platform, and keeps the style
	// of the first run.
	void SetText(const char* text);
	void SetText(const char* text, int32 length);
	// At the selection, which the inserted text replaces, the caret going after it.
	void Insert(const char* text);
	void Insert(int32 offset, const char* text, int32 length);
	// The selection, or the bytes from `start` up to `finish`.
	void Delete();
	void Delete(int32 start, int32 finish);
	const char* Text() const { return fText.c_str(); }
	int32 TextLength() const { return (int32)fText.size(); }
	void GetText(int32 offset, int32 length, char* buffer) const;
	char ByteAt(int32 offset) const;

	// Offsets are clamped to the text and moved back to the start of a character.
	virtual void Select(int32 startOffset, int32 endOffset);
	void SelectAll();
	void GetSelection(int32* startOffset, int32* endOffset) const;

	// Without stylable runs the font and colour apply to the whole text, as on the platform.
	// With them, to the selection; an empty selection changes nothing.
	void SetFontAndColor(const BFont* font, uint32 mode = B_FONT_ALL,
		const rgb_color* color = nullptr);
	void SetFontAndColor(int32 startOffset, int32 endOffset, const BFont* font,
		uint32 mode = B_FONT_ALL, const rgb_color* color = nullptr);
	// The font and colour of the character at the offset.
	void GetFontAndColor(int32 offset, BFont* font, rgb_color* color = nullptr) const;
	// Of the selection: `mode` keeps the bits of the properties all its runs share, and
	// `sameColor` whether they share their colour.
	void GetFontAndColor(BFont* font, uint32* mode, rgb_color* color = nullptr,
		bool* sameColor = nullptr) const;
	void SetStylable(bool stylable) { fStylable = stylable; }
	bool IsStylable() const { return fStylable; }
	int32 CountRuns() const { return (int32)fRuns.size(); }

	void MakeEditable(bool editable = true);
	bool IsEditable() const { return fEditable; }
	// A view neither editable nor selectable ignores the mouse and the keyboard.
	void MakeSelectable(bool selectable = true);
	bool IsSelectable() const { return fSelectable; }
	void SetWordWrap(bool wrap);
	bool DoesWordWrap() const { return fWordWrap; }
	void SetTextRect(BRect rect);
	BRect TextRect() const { return fTextRect; }

	// Lines as laid out: a text of n line breaks has at least n + 1 lines.
	int32 CountLines() const { return (int32)_Lines().size(); }
	int32 CurrentLine() const { return LineAt(fCaret); }
	int32 LineAt(int32 offset) const;
	float LineHeight(int32 lineNumber = 0) const;
	float TextHeight(int32 startLine, int32 endLine) const;
	// The top of the caret before the character at the offset, and the line's height.
	BPoint PointAt(int32 offset, float* height = nullptr) const;
	int32 OffsetAt(BPoint point) const;
	// Scrolls so that the caret before the offset is inside the bounds.
	void ScrollToOffset(int32 offset);
	void ScrollToSelection() { ScrollToOffset(fCaret); }

protected:
	// Every change of the text goes through these two.
	virtual void InsertText(const char* text, int32 length, int32 offset);
	virtual void DeleteText(int32 fromOffset, int32 toOffset);

private:
	struct Line {
		int32 offset;
		float top;
		float height;
		float ascent;
	};

	void _Init(const BFont* font, const rgb_color* color);
	// Marks the lines stale; they are laid out again when next asked for.
	void _Layout();
	const std::vector<Line>& _Lines() const;
	// Appends the lines of the paragraph [start, end), which excludes its line break.
	void _LayoutParagraph(int32 start, int32 end, float* top) const;
	float _Width(int32 start, int32 end) const;
	void _LineMetrics(int32 start, int32 end, float* ascent, float* height) const;
	int32 _RunAt(int32 offset) const;
	int32 _LineEnd(int32 line) const;
	int32 _PreviousChar(int32 offset) const;
	int32 _NextChar(int32 offset) const;
	int32 _Clamp(int32 offset) const;
	void _MoveCaret(int32 offset, bool extend);
	void _Replace(int32 start, int32 end, const char* text, int32 length);
	void _MergeRuns();
	void _Changed();
	bool _Active() const;

	std::string fText;
	std::vector<text_run> fRuns;
	// Laid out on demand: a program styling its text in several steps before the view is
	// shown would otherwise measure it at every step.
	mutable std::vector<Line> fLines;
	mutable bool fLinesValid = false;
	BRect fTextRect;
	// The selection runs from the anchor to the caret, in either order.
	int32 fAnchor = 0;
	int32 fCaret = 0;
	// The caret's x when moving up and down, so a short line passed over does not lose it.
	float fGoalX = -1;
	bool fStylable = false;
	bool fEditable = true;
	bool fSelectable = true;
	bool fWordWrap = true;
	bool fSelecting = false;
};
