// A row of a BListView, and the row that shows a line of text, as on the platform. An item knows
// its height and whether it is selected; its list decides where it is and when it is drawn.
#pragma once

#include <Rect.h>
#include <SupportDefs.h>

#include <string>

class BFont;
class BListView;
class BView;

class BListItem {
public:
	BListItem(uint32 outlineLevel = 0, bool expanded = true);
	virtual ~BListItem();

	float Height() const { return fHeight; }
	float Width() const { return fWidth; }
	bool IsSelected() const { return fSelected; }
	void Select() { fSelected = true; }
	void Deselect() { fSelected = false; }
	virtual void SetEnabled(bool enabled) { fEnabled = enabled; }
	bool IsEnabled() const { return fEnabled; }
	void SetHeight(float height) { fHeight = height; }
	void SetWidth(float width) { fWidth = width; }
	uint32 OutlineLevel() const { return fOutlineLevel; }
	void SetExpanded(bool expanded) { fExpanded = expanded; }
	bool IsExpanded() const { return fExpanded; }

	// Draws the row into `owner` within `frame`. With `complete` false the row's background is
	// already the owner's view colour, so only a selected row needs its own background.
	virtual void DrawItem(BView* owner, BRect frame, bool complete = false) = 0;
	// Called when the item joins a list and when the list's font changes: the width becomes the
	// owner's, the height that of a line of `font` (ascent, descent and leading, rounded up).
	virtual void Update(BView* owner, const BFont* font);

private:
	friend class BListView;

	BListItem(const BListItem&) = delete;
	BListItem& operator=(const BListItem&) = delete;

	float fHeight = 0;
	float fWidth = 0;
	// Kept by the list: the row's top edge in the list's coordinates.
	float fTop = 0;
	// The list the item was last added to while it is in it, so that adding it again is refused
	// without a search of a long list.
	const BListView* fList = nullptr;
	uint32 fOutlineLevel;
	bool fSelected = false;
	bool fEnabled = true;
	bool fExpanded;
};

class BStringItem : public BListItem {
public:
	// Copies `text`; null gives an item without text.
	BStringItem(const char* text, uint32 outlineLevel = 0, bool expanded = true);
	~BStringItem() override;

	// Any bytes are shown on the row's one line: invalid UTF-8 and control characters (line
	// breaks, tabs) as replacement characters, so a name never breaks its row or its neighbours.
	void DrawItem(BView* owner, BRect frame, bool complete = false) override;
	// As BListItem's, with room above and below the text.
	void Update(BView* owner, const BFont* font) override;
	virtual void SetText(const char* text);
	const char* Text() const { return fHasText ? fText.c_str() : nullptr; }

private:
	std::string fText;
	// The text as drawn: control characters (line breaks, tabs) as replacement characters.
	std::string fShown;
	bool fHasText = false;
	float fBaselineOffset = 0;
};
