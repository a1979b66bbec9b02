// A scroll bar that scrolls its target view, as on the platform: arrow buttons at both ends, a
// thumb whose length shows the visible part of the content, page steps in the track beside it.
// The target scrolling by other means moves the bar with it.
#pragma once

#include <View.h>

// The width of a vertical bar and the height of a horizontal one, in pixels.
inline constexpr float B_V_SCROLL_BAR_WIDTH = 14.0f;
inline constexpr float B_H_SCROLL_BAR_HEIGHT = 14.0f;

class BScrollBar : public BView {
public:
	// `target` is not owned; it may be null and set later.
	BScrollBar(BRect frame, const char* name, BView* target, float min, float max,
		orientation direction);
	// Unlinks the target, which then has no scroll bar of this orientation.
	~BScrollBar() override;

	void Draw(BRect updateRect) override;
	void MouseDown(BPoint where) override;
	void MouseUp(BPoint where) override;
	void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
	// Takes the mouse wheel (X buttons 4 and 5).
	void MessageReceived(BMessage* message) override;
	void FrameResized(float newWidth, float newHeight) override;

	// Kept within the range; a change calls ValueChanged.
	void SetValue(float value);
	float Value() const { return fValue; }
	// Scrolls the target to the value, as on the platform; overriders call it to keep that.
	virtual void ValueChanged(float newValue);
	// The thumb's length as a part of the track, 0 to 1.
	void SetProportion(float proportion);
	float Proportion() const { return fProportion; }
	// A maximum below the minimum is taken as the minimum; the value is moved into the range.
	void SetRange(float min, float max);
	void GetRange(float* min, float* max) const;
	// The arrows move by the small step, a click in the track by the large one.
	void SetSteps(float smallStep, float largeStep);
	void GetSteps(float* smallStep, float* largeStep) const;
	// Links the bar and the view both ways; null unlinks.
	void SetTarget(BView* target);
	void SetTarget(const char* targetName);
	BView* Target() const { return fTarget; }
	orientation Orientation() const { return fOrientation; }

private:
	friend class BView;

	enum class Part { kNone, kDecrement, kIncrement, kPageUp, kPageDown, kThumb };

	// The target scrolled: the bar follows without calling ValueChanged back.
	void _TargetScrolled(float value);
	void _Unlink();
	// Along the bar's axis: where the track starts, how long it is, the thumb's start and length.
	float _Along(BPoint point) const;
	float _ArrowLength() const;
	float _TrackLength() const;
	float _ThumbLength() const;
	float _ThumbStart() const;
	BRect _ThumbRect() const;
	BRect _PartRect(float start, float end) const;
	Part _PartAt(BPoint where) const;
	void _DrawArrow(BRect rect, bool decrement, bool pressed, bool enabled);

	BView* fTarget = nullptr;
	orientation fOrientation;
	float fMin;
	float fMax;
	float fValue = 0;
	float fProportion = 0;
	float fSmallStep = 1;
	float fLargeStep = 10;
	Part fPressed = Part::kNone;
	// While the thumb is dragged: the pointer's distance from the thumb's start.
	float fGrabOffset = 0;
};
