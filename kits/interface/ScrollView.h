// A frame around a target view with scroll bars beside it, as on the platform. The scroll view
// takes the target's place: its frame is the target's, grown by the border and the bars, and the
// target moves inside it.
#pragma once

#include <ScrollBar.h>
#include <View.h>

class BScrollView : public BView {
public:
	// The target becomes the scroll view's child (owned by the view tree); the bars target it.
	BScrollView(const char* name, BView* target, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
		uint32 flags = 0, bool horizontal = false, bool vertical = false,
		border_style border = B_FANCY_BORDER);
	~BScrollView() override;

	void Draw(BRect updateRect) override;
	void AttachedToWindow() override;
	void FrameResized(float newWidth, float newHeight) override;

	BScrollBar* ScrollBar(orientation direction) const;
	// Null once the program has taken the target out of the scroll view.
	BView* Target() const;
	virtual void SetBorder(border_style border);
	border_style Border() const { return fBorder; }
	// Drawn in the keyboard navigation colour: lists and text views set it while they have the
	// focus, as on the platform.
	virtual status_t SetBorderHighlighted(bool highlighted);
	bool IsBorderHighlighted() const { return fHighlighted; }

private:
	// The target and the bars, from the scroll view's bounds and border.
	void _Layout();
	bool _IsChild(BView* view) const;
	static BRect _Frame(BView* target, bool horizontal, bool vertical, border_style border);
	static float _BorderSize(border_style border);

	BView* fTarget;
	BScrollBar* fHorizontal = nullptr;
	BScrollBar* fVertical = nullptr;
	border_style fBorder;
	bool fHighlighted = false;
};
