// A view: a rectangle of a window that draws itself and takes the user's input, in a tree of
// views, as on the platform. Frames are in the parent's coordinates, in points (1 point = 1
// pixel); the bounds are the view's own coordinates, whose origin scrolling moves.
#pragma once

#include <Font.h>
#include <GraphicsDefs.h>
#include <Handler.h>
#include <InterfaceDefs.h>
#include <Rect.h>

#include <string>
#include <vector>

class BWindow;
class BMessage;
class BScrollBar;
struct _cairo;

namespace BPrivate {
class Compositor;
class InputRouter;
class ViewHandle;
class HostLink;
} // namespace BPrivate

// Resizing modes: which edges keep their distance to the same edges of the parent. Left and
// right, or top and bottom, combine with | into the stretching rules, as the names suggest.
enum {
	B_FOLLOW_NONE = 0x0000,
	B_FOLLOW_LEFT = 0x0001,
	B_FOLLOW_RIGHT = 0x0002,
	B_FOLLOW_LEFT_RIGHT = 0x0003,
	B_FOLLOW_H_CENTER = 0x0004,
	B_FOLLOW_TOP = 0x0010,
	B_FOLLOW_BOTTOM = 0x0020,
	B_FOLLOW_TOP_BOTTOM = 0x0030,
	B_FOLLOW_V_CENTER = 0x0040,
	B_FOLLOW_ALL_SIDES = 0x0033,
	B_FOLLOW_ALL = B_FOLLOW_ALL_SIDES,
};

// View flags.
enum {
	B_FULL_UPDATE_ON_RESIZE = 0x80000000,
	B_WILL_DRAW = 0x20000000,
	B_PULSE_NEEDED = 0x10000000,
	B_NAVIGABLE_JUMP = 0x08000000,
	B_FRAME_EVENTS = 0x04000000,
	B_NAVIGABLE = 0x02000000,
	B_SUBPIXEL_PRECISE = 0x01000000,
	B_DRAW_ON_CHILDREN = 0x00800000,
	B_INPUT_METHOD_AWARE = 0x00400000,
};

// The `transit` argument of MouseMoved.
enum {
	B_ENTERED_VIEW = 0,
	B_INSIDE_VIEW,
	B_EXITED_VIEW,
	B_OUTSIDE_VIEW,
};

// SetMouseEventMask: with B_POINTER_EVENTS set in MouseDown, the view gets every mouse event
// until the buttons are released, wherever the pointer goes.
enum {
	B_POINTER_EVENTS = 0x00000001,
	B_KEYBOARD_EVENTS = 0x00000002,
};
enum {
	B_LOCK_WINDOW_FOCUS = 0x00000001,
	B_SUSPEND_VIEW_FOCUS = 0x00000002,
	B_NO_POINTER_HISTORY = 0x00000004,
};

struct escapement_delta {
	float nonspace;
	float space;
};

class BView : public BHandler {
public:
	BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
	// Deletes the view's children with it. A view that still has a parent is removed first.
	~BView() override;

	// Hooks.
	virtual void AttachedToWindow();
	virtual void AllAttached();
	virtual void DetachedFromWindow();
	virtual void AllDetached();
	virtual void Draw(BRect updateRect);
	virtual void MouseDown(BPoint where);
	virtual void MouseUp(BPoint where);
	virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
	// The default moves the focus with Tab (Shift+Tab backwards) between navigable views.
	virtual void KeyDown(const char* bytes, int32 numBytes);
	virtual void KeyUp(const char* bytes, int32 numBytes);
	virtual void FrameMoved(BPoint newPosition);
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void WindowActivated(bool active);
	virtual void Pulse();
	virtual void MakeFocus(bool focus = true);
	// The mouse wheel scrolls the view's scroll bar when it has one, three small steps a notch.
	void MessageReceived(BMessage* message) override;

	// The tree. A child added to an attached view is attached at once.
	void AddChild(BView* child, BView* before = nullptr);
	bool RemoveChild(BView* child);
	bool RemoveSelf();
	int32 CountChildren() const { return (int32)fChildren.size(); }
	BView* ChildAt(int32 index) const;
	BView* NextSibling() const;
	BView* PreviousSibling() const;
	// Null for a view added directly to a window, as on the platform.
	BView* Parent() const;
	BView* FindView(const char* name) const;
	BWindow* Window() const { return fWindow; }

	// Geometry.
	BRect Bounds() const;
	BRect Frame() const { return fFrame; }
	void MoveBy(float dx, float dy);
	void MoveTo(BPoint where);
	void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
	void ResizeBy(float dx, float dy);
	void ResizeTo(float width, float height);
	// Scrolling moves the bounds origin; the frame stays.
	void ScrollBy(float dx, float dy);
	void ScrollTo(BPoint where);
	void ScrollTo(float x, float y) { ScrollTo(BPoint(x, y)); }
	// The bar that scrolls this view, as BScrollBar::SetTarget linked them; null when none.
	BScrollBar* ScrollBar(orientation direction) const;
	uint32 ResizingMode() const { return fResizingMode; }
	void SetResizingMode(uint32 mode) { fResizingMode = mode; }
	uint32 Flags() const { return fFlags; }
	virtual void SetFlags(uint32 flags);

	void ConvertToParent(BPoint* point) const;
	BPoint ConvertToParent(BPoint point) const;
	void ConvertFromParent(BPoint* point) const;
	BPoint ConvertFromParent(BPoint point) const;
	BRect ConvertToParent(BRect rect) const;
	BRect ConvertFromParent(BRect rect) const;
	void ConvertToWindow(BPoint* point) const;
	BPoint ConvertToWindow(BPoint point) const;
	void ConvertFromWindow(BPoint* point) const;
	BPoint ConvertFromWindow(BPoint point) const;
	BRect ConvertToWindow(BRect rect) const;
	BRect ConvertFromWindow(BRect rect) const;
	BPoint ConvertToScreen(BPoint point) const;
	BPoint ConvertFromScreen(BPoint point) const;
	BRect ConvertToScreen(BRect rect) const;
	BRect ConvertFromScreen(BRect rect) const;

	virtual void Show();
	virtual void Hide();
	// True when the view, one of its parents or its window is hidden.
	bool IsHidden() const;
	bool IsHidden(const BView* lookingFrom) const;
	bool IsFocus() const;

	// Colours. The view colour fills the view before Draw; B_TRANSPARENT_COLOR leaves it.
	virtual void SetViewColor(rgb_color color);
	void SetViewColor(uchar red, uchar green, uchar blue, uchar alpha = 255)
	{
		SetViewColor(make_color(red, green, blue, alpha));
	}
	rgb_color ViewColor() const { return fViewColor; }
	virtual void SetHighColor(rgb_color color);
	void SetHighColor(uchar red, uchar green, uchar blue, uchar alpha = 255)
	{
		SetHighColor(make_color(red, green, blue, alpha));
	}
	rgb_color HighColor() const { return fHighColor; }
	virtual void SetLowColor(rgb_color color);
	void SetLowColor(uchar red, uchar green, uchar blue, uchar alpha = 255)
	{
		SetLowColor(make_color(red, green, blue, alpha));
	}
	rgb_color LowColor() const { return fLowColor; }

	// Fonts.
	virtual void SetFont(const BFont* font, uint32 mask = B_FONT_ALL);
	void GetFont(BFont* font) const;
	void SetFontSize(float size);
	void GetFontHeight(font_height* height) const;
	float StringWidth(const char* string) const;
	float StringWidth(const char* string, int32 length) const;

	// Drawing state.
	void SetDrawingMode(drawing_mode mode) { fDrawingMode = mode; }
	drawing_mode DrawingMode() const { return fDrawingMode; }
	void SetPenSize(float size) { fPenSize = size > 0 ? size : 1; }
	float PenSize() const { return fPenSize; }
	void MovePenTo(BPoint point) { fPenLocation = point; }
	void MovePenTo(float x, float y) { fPenLocation = BPoint(x, y); }
	void MovePenBy(float dx, float dy) { fPenLocation += BPoint(dx, dy); }
	BPoint PenLocation() const { return fPenLocation; }

	// Drawing, in the view's coordinates. Outside Draw() it goes straight to the window.
	void FillRect(BRect rect, pattern fill = B_SOLID_HIGH);
	void StrokeRect(BRect rect, pattern stroke = B_SOLID_HIGH);
	void StrokeLine(BPoint end, pattern stroke = B_SOLID_HIGH);
	void StrokeLine(BPoint start, BPoint end, pattern stroke = B_SOLID_HIGH);
	void FillEllipse(BRect rect, pattern fill = B_SOLID_HIGH);
	void StrokeEllipse(BRect rect, pattern stroke = B_SOLID_HIGH);
	// The baseline starts at the point (or the pen); the pen moves to the end of the text.
	void DrawString(const char* string, escapement_delta* delta = nullptr);
	void DrawString(const char* string, BPoint location, escapement_delta* delta = nullptr);
	void DrawString(const char* string, int32 length, BPoint location,
		escapement_delta* delta = nullptr);

	// Asks for the rectangle to be drawn again; requests are gathered and drawn together.
	void Invalidate(BRect rect);
	void Invalidate();
	void Flush() const;
	void Sync() const;

	// The pointer in the view's coordinates and the buttons held, as last reported.
	void GetMouse(BPoint* location, uint32* buttons, bool checkQueue = true);
	status_t SetMouseEventMask(uint32 mask, uint32 options = 0);

	// A short text shown in a small window by the pointer once it has rested on the view for
	// half a second; hidden when it leaves, on a click and when the window is deactivated.
	// Copied; null or "" for none.
	void SetToolTip(const char* text);
	// "" when the view has none.
	const char* ToolTipText() const { return fToolTipText.c_str(); }

private:
	friend class BScrollBar;
	friend class BWindow;
	friend class BPrivate::Compositor;
	friend class BPrivate::InputRouter;
	friend class BPrivate::ViewHandle;
	friend class BPrivate::HostLink;

	BView(const BView&) = delete;
	BView& operator=(const BView&) = delete;

	// Returns a handle of this view's new attachment, empty when a hook took the view away.
	BPrivate::ViewHandle _Attach(BWindow* window);
	void _CallAllAttached();
	void _Detach();
	void _CallAllDetached();
	void _Unregister();
	void _ParentResized(float dx, float dy);
	void _SetFrame(BRect frame);
	void _InvalidateInParent();
	BPoint _WindowOrigin() const;
	BRect _VisibleWindowRect() const;
	bool _Canvas(_cairo** cr, BPoint* origin);
	void _EndCanvas(_cairo* cr);
	void _SetSource(_cairo* cr, const pattern& fill, BPoint origin);
	void _FillPixels(_cairo* cr, BPoint origin, BRect rect);

	std::string fToolTipText;
	BRect fFrame;
	BPoint fBoundsOrigin;
	uint32 fResizingMode;
	uint32 fFlags;
	BView* fParent = nullptr;
	std::vector<BView*> fChildren;
	BWindow* fWindow = nullptr;
	bool fTopLevel = false;
	int32 fShowLevel = 0;
	// Given anew by each attachment; see ViewHandle.
	int32 fToken = 0;
	// On its way out of the window: DetachedFromWindow or AllDetached has been called for this
	// attachment, so that removing the view again from a hook does not call it twice.
	bool fDetaching = false;
	bool fAllDetachedCalled = false;
	uint32 fEventMask = 0;
	// Linked both ways by BScrollBar::SetTarget, unlinked by either side's destructor.
	BScrollBar* fVerticalScrollBar = nullptr;
	BScrollBar* fHorizontalScrollBar = nullptr;

	rgb_color fViewColor = {255, 255, 255, 255};
	rgb_color fHighColor = {0, 0, 0, 255};
	rgb_color fLowColor = {255, 255, 255, 255};
	BFont fFont;
	drawing_mode fDrawingMode = B_OP_COPY;
	float fPenSize = 1;
	BPoint fPenLocation;

	// Set by the window while it draws this view.
	_cairo* fCanvas = nullptr;
	BPoint fCanvasOrigin;
};
