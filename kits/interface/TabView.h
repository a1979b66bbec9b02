// A tab view and its tabs, as on the platform: a row of tabs along the top and below it a
// container view showing the page (the target view) of the selected tab. Only the selected page
// is in the window: selecting a tab detaches the old page and attaches the new one, so their
// DetachedFromWindow and AttachedToWindow run on every switch.
#pragma once

#include <View.h>

#include <string>
#include <vector>

class BTabView;

enum tab_position {
	B_TAB_FIRST = 999,
	B_TAB_FRONT,
	B_TAB_ANY,
};

class BTab {
public:
	// The tab owns `contents`, its target view.
	explicit BTab(BView* contents = nullptr);
	// Deletes the target view, removing it from its window first. A tab still in a tab view is
	// taken out of it.
	virtual ~BTab();

	// The label set with SetLabel; until then the target view's name.
	const char* Label() const;
	virtual void SetLabel(const char* label);

	bool IsSelected() const { return fSelected; }
	// Called by the tab view: adds the target view to `owner` (the container view), or removes
	// it from there.
	virtual void Select(BView* owner);
	virtual void Deselect();

	// Takes ownership of `view`; the previous target view is deleted, as the tab owns it.
	virtual void SetView(BView* view);
	BView* View() const { return fView; }

	// Drawing, into `owner` (the tab view) within the tab's frame.
	virtual void DrawLabel(BView* owner, BRect frame);
	virtual void DrawTab(BView* owner, BRect frame, tab_position position, bool full = true);

private:
	friend class BTabView;

	BTab(const BTab&) = delete;
	BTab& operator=(const BTab&) = delete;

	BView* fView = nullptr;
	BTabView* fTabView = nullptr;
	std::string fLabel;
	bool fHasLabel = false;
	bool fSelected = false;
};

class BTabView : public BView {
public:
	BTabView(BRect frame, const char* name, button_width width = B_WIDTH_AS_USUAL,
		uint32 resizingMode = B_FOLLOW_ALL,
		uint32 flags = B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW | B_NAVIGABLE_JUMP | B_FRAME_EVENTS
			| B_NAVIGABLE);
	// Deletes the tabs, and with them their target views.
	~BTabView() override;

	void Draw(BRect updateRect) override;
	// A click on a tab selects it; so does a click on a scroll arrow, for the tab beside the
	// selected one.
	void MouseDown(BPoint where) override;
	// Left and Right select the neighbouring tab.
	void KeyDown(const char* bytes, int32 numBytes) override;
	void FrameResized(float width, float height) override;
	// Tabs as wide as their labels follow the font.
	void SetFont(const BFont* font, uint32 mask = B_FONT_ALL) override;

	// Appends a tab showing `target`. A null `tab` stands for a new BTab labelled with the
	// target's name. The tab view owns the tab from then on, the tab its target. The first tab
	// added is selected, so that a tab view with tabs always shows a page.
	virtual void AddTab(BView* target, BTab* tab = nullptr);
	// Takes the tab out, its page out of the window, and gives both back to the caller; null for
	// an index out of range. When it was selected, the tab now at its place (or the last) is.
	virtual BTab* RemoveTab(int32 index);
	BTab* TabAt(int32 index) const;
	int32 CountTabs() const { return (int32)fTabs.size(); }
	BView* ViewForTab(int32 index) const;
	BView* ContainerView() const { return fContainer; }

	// Detaches the selected tab's page and attaches the page of tab `index`. Out of range, or
	// already selected: nothing.
	virtual void Select(int32 index);
	int32 Selection() const { return fSelection; }

	virtual void SetTabWidth(button_width width);
	button_width TabWidth() const { return fTabWidth; }
	virtual void SetTabHeight(float height);
	float TabHeight() const { return fTabHeight; }
	// Where the tab is drawn: when the tabs are wider than the view, the row is scrolled so that
	// the selected tab is in view, and tabs outside the room left of the arrows are not drawn.
	virtual BRect TabFrame(int32 index) const;

	// Draws the tabs and returns the selected tab's frame; DrawBox draws the border around the
	// container, open below that frame.
	virtual BRect DrawTabs();
	virtual void DrawBox(BRect selectedTabRect);

private:
	friend class BTab;

	// The tabs' frames, measured again after a change of labels, widths or font.
	const std::vector<BRect>& _Frames() const;
	// True when the tabs do not fit the view's width; the row then ends in two scroll arrows.
	bool _Overflows() const;
	// The first tab drawn, moved so that the selected tab is in the room before the arrows.
	int32 _FirstShown() const;
	float _ScrollOffset() const;
	BRect _ArrowFrame(bool previous) const;
	bool _IsShown(int32 index) const;
	void _DrawArrow(BRect frame, bool previous, bool enabled);
	void _TabsChanged();
	void _InvalidateTabs();
	int32 _IndexOf(const BTab* tab) const;

	std::vector<BTab*> fTabs;
	mutable std::vector<BRect> fFrames;
	mutable bool fFramesValid = false;
	// Kept between draws so the row moves only as far as the selection needs.
	mutable int32 fFirstShown = 0;
	BView* fContainer = nullptr;
	button_width fTabWidth;
	float fTabHeight = 0;
	int32 fSelection = -1;
	// Counts changes of the tabs and the selection, so that a call that ran a page's hooks can
	// tell that the hook changed them meanwhile and leave the rest to that newer change.
	uint32 fChanges = 0;
};
