/*
 * Implements the tree of views, their geometry and their drawing with cairo and Pango. Adding a
 * view to an attached parent runs _Attach down the branch and then AllAttached; removing one runs
 * the detaching hooks first and drops the window last, in _Unregister. Hooks may delete or move
 * views, so ViewHandle objects are tested after calls that can run them. Frame changes meet in
 * _SetFrame, which resizes the children, repaints and calls the frame hooks. Drawing calls get a
 * cairo context in window coordinates from _Canvas and hand it back to _EndCanvas.
 */
#include "View.h"

#include "DisplayScale.h"
#include "FontPrivate.h"
#include "HostWindow.h"
#include "InputRouter.h"
#include "Pixels.h"
#include "ScrollBar.h"
#include "TextContext.h"
#include "ViewHandle.h"
#include "Window.h"

#include <AppDefs.h>
#include <Looper.h>
#include <Message.h>

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

using BPrivate::Round;
using BPrivate::ViewHandle;
using BPrivate::WalkViews;

// The view copies be_plain_font, so that pointer has to be set before a view is made.
BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
	: BHandler(name),
	  fFrame(frame),
	  fResizingMode(resizingMode),
	  fFlags(flags),
	  fFont(*be_plain_font)
{
}

// Deletes the whole branch below, so children must be allocated with new and not be deleted by
// others while they are in the tree.
BView::~BView()
{
	if (fParent != nullptr)
		RemoveSelf();
	// A bar may outlive its target and must not keep a pointer to it.
	for (BScrollBar* bar : {fVerticalScrollBar, fHorizontalScrollBar}) {
		if (bar != nullptr)
			bar->fTarget = nullptr;
	}
	std::vector<BView*> children;
	// With the list emptied first, nothing finds a half-deleted child through this view.
	children.swap(fChildren);
	for (BView* child : children) {
		// Without a parent the child's destructor skips RemoveSelf and does not reach back into
		// this view.
		child->fParent = nullptr;
		delete child;
	}
}

// ---- hooks ----

void BView::AttachedToWindow()
{
}

void BView::AllAttached()
{
}

void BView::DetachedFromWindow()
{
}

void BView::AllDetached()
{
}

void BView::Draw(BRect)
{
}

void BView::MouseDown(BPoint)
{
}

void BView::MouseUp(BPoint)
{
}

void BView::MouseMoved(BPoint, uint32, const BMessage*)
{
}

// Passes the key to the window's input router for navigation. Subclasses call this for keys they
// do not use themselves; a missing message counts as no modifiers.
void BView::KeyDown(const char* bytes, int32 numBytes)
{
	if (fWindow == nullptr)
		return;
	BMessage* message = fWindow->CurrentMessage();
	uint32 modifiers = message != nullptr ? (uint32)message->GetInt32("modifiers", 0) : 0;
	fWindow->fInput->NavigateOnTab(bytes, numBytes, modifiers);
}

void BView::KeyUp(const char*, int32)
{
}

void BView::FrameMoved(BPoint)
{
}

void BView::FrameResized(float, float)
{
}

void BView::WindowActivated(bool)
{
}

void BView::Pulse()
{
}

void BView::MakeFocus(bool focus)
{
	if (fWindow == nullptr)
		return;
	BPrivate::InputRouter* input = fWindow->fInput.get();
	if (focus) {
		BView* previous = input->Focus();
		// Taking the focus again must not tell the view that it lost it.
		if (previous == this)
			return;
		// The new focus is in place before the old one hears of its loss, so that the old one
		// draws itself without the focus mark.
		input->SetFocus(this);
		// Runs the old view's override, such as that of TextInput, which invokes its control here.
		// The base method then does nothing, as that view is no longer the focus and cannot clear
		// the new one.
		if (previous != nullptr)
			previous->MakeFocus(false);
	} else if (input->Focus() == this) {
		input->SetFocus(nullptr);
	}
}

void BView::MessageReceived(BMessage* message)
{
	if (message->what == B_MOUSE_WHEEL_CHANGED
		&& (fVerticalScrollBar != nullptr || fHorizontalScrollBar != nullptr)) {
		// The bar scrolls as if the wheel had turned over it.
		BScrollBar* bar = fVerticalScrollBar != nullptr ? fVerticalScrollBar : fHorizontalScrollBar;
		bar->MessageReceived(message);
		return;
	}
	BHandler::MessageReceived(message);
}

// ---- the tree ----

void BView::AddChild(BView* child, BView* before)
{
	if (child == nullptr || child == this)
		return;
	// A view has one parent at a time; it must be removed before it is added elsewhere.
	if (child->fParent != nullptr || child->fWindow != nullptr) {
		fprintf(stderr, "BView::AddChild: the view \"%s\" already has a parent\n",
			child->Name() != nullptr ? child->Name() : "");
		return;
	}
	// Appending looks nothing up: a page of many thousand children is built one append at a time.
	auto where = before != nullptr ? std::find(fChildren.begin(), fChildren.end(), before)
								   : fChildren.end();
	// A `before` that is not among the children leaves `where` at the end, so the child is
	// appended.
	fChildren.insert(where, child);
	// Set before attaching, which reads the parent for the next handler.
	child->fParent = this;
	// A view on its way out of its window takes new children as a view without a window does.
	if (fWindow != nullptr && !fDetaching) {
		// Kept in a local because a hook may take this view out of its window, and the depth still
		// has to be counted down on the same window.
		BWindow* window = fWindow;
		// Counts nested AddChild calls made from AttachedToWindow hooks, so that the outermost
		// call sends AllAttached once for the whole branch.
		window->fAttachDepth++;
		ViewHandle added = child->_Attach(window);
		window->fAttachDepth--;
		// A child added from an AttachedToWindow hook hears AllAttached with its new parent.
		if (window->fAttachDepth == 0 && added)
			child->_CallAllAttached();
		if (added)
			child->_InvalidateInParent();
	}
}

// Takes the child out without deleting it; the caller owns it afterwards. Returns false for null
// or another view's child.
bool BView::RemoveChild(BView* child)
{
	if (child == nullptr || child->fParent != this)
		return false;
	if (child->fWindow != nullptr) {
		ViewHandle removed(child);
		// Must happen while the child still has its window and parent, from which its area is
		// worked out.
		child->_InvalidateInParent();
		// Both rounds of hooks run with the window still set, so they can use it. _Unregister
		// clears it after them.
		child->_Detach();
		if (removed)
			child->_CallAllDetached();
		// A hook deleted the view, removed it already, or attached it elsewhere.
		if (!removed)
			return true;
		child->_Unregister();
	}
	// Looked up after the hooks, since they may have changed the list and made an earlier position
	// invalid.
	auto where = std::find(fChildren.begin(), fChildren.end(), child);
	if (where != fChildren.end())
		fChildren.erase(where);
	child->fParent = nullptr;
	return true;
}

bool BView::RemoveSelf()
{
	return fParent != nullptr && fParent->RemoveChild(this);
}

BView* BView::ChildAt(int32 index) const
{
	if (index < 0 || index >= (int32)fChildren.size())
		return nullptr;
	return fChildren[index];
}

BView* BView::NextSibling() const
{
	if (fParent == nullptr)
		return nullptr;
	auto& siblings = fParent->fChildren;
	auto where = std::find(siblings.begin(), siblings.end(), this);
	if (where == siblings.end() || where + 1 == siblings.end())
		return nullptr;
	return *(where + 1);
}

BView* BView::PreviousSibling() const
{
	if (fParent == nullptr)
		return nullptr;
	auto& siblings = fParent->fChildren;
	auto where = std::find(siblings.begin(), siblings.end(), this);
	if (where == siblings.end() || where == siblings.begin())
		return nullptr;
	return *(where - 1);
}

// The window's top-level view stays out of sight: its direct children report no parent.
BView* BView::Parent() const
{
	if (fParent != nullptr && fParent->fTopLevel)
		return nullptr;
	return fParent;
}

// Searches depth first and leaves out this view itself. A child's whole branch comes before its
// next sibling, so of two equal names the first in that order is found.
BView* BView::FindView(const char* name) const
{
	if (name == nullptr)
		return nullptr;
	for (BView* child : fChildren) {
		if (child->Name() != nullptr && strcmp(child->Name(), name) == 0)
			return child;
		BView* found = child->FindView(name);
		if (found != nullptr)
			return found;
	}
	return nullptr;
}

ViewHandle BView::_Attach(BWindow* window)
{
	fWindow = window;
	// Reset because a view may be attached again after an earlier removal, and its hooks have to
	// run anew.
	fDetaching = false;
	fAllDetachedCalled = false;
	window->AddHandler(this);
	// Unhandled messages go up the view tree, then to the window, as on the platform.
	SetNextHandler(
		fParent != nullptr && !fParent->fTopLevel ? (BHandler*)fParent : (BHandler*)window);
	fToken = window->_ViewAttached(this);
	// Made after the window has registered the view, since before that there is nothing for a
	// handle to refer to.
	ViewHandle self(this);
	// The top-level view belongs to the window, not the program, and gets no hook.
	if (!fTopLevel)
		AttachedToWindow();
	// The children have no handles before they are attached, so each pass looks for the first
	// one still without a window: those added by a hook are attached already, those a hook
	// removed are no longer there.
	// The search goes on from where the last one was found, and starts over once at the end, so
	// that many children cost one walk rather than one walk each.
	size_t from = 0;
	// With three plain children the passes find 0, 1 and 2, then nothing; the search restarts at 0
	// once, finds nothing again and ends. The restart catches a child a hook put in front of the
	// position.
	while (self) {
		auto unattached = [](BView* child) { return child->fWindow == nullptr; };
		// The limit is needed because a hook may have shortened the list below `from`.
		auto pending = std::find_if(fChildren.begin() + std::min(from, fChildren.size()),
			fChildren.end(), unattached);
		if (pending == fChildren.end() && from > 0) {
			from = 0;
			continue;
		}
		if (pending == fChildren.end())
			break;
		// Stored as an index before the call, as the hooks inside may change the list and
		// invalidate the iterator.
		from = pending - fChildren.begin();
		(*pending)->_Attach(window);
	}
	// Tells the caller whether the view survived its own hooks.
	return self;
}

// Children hear it before their parent, the reverse of AttachedToWindow. Any of them may delete
// this view, hence the handle.
void BView::_CallAllAttached()
{
	ViewHandle self(this);
	WalkViews(fChildren, [](BView* child) { child->_CallAllAttached(); });
	if (self)
		AllAttached();
}

void BView::_Detach()
{
	ViewHandle self(this);
	if (!fDetaching) {
		// Set before the hook, so that a hook removing the view once more does not hear
		// DetachedFromWindow twice. It also keeps AddChild from attaching new children meanwhile.
		fDetaching = true;
		DetachedFromWindow();
	}
	if (self)
		WalkViews(fChildren, [](BView* child) { child->_Detach(); });
}

void BView::_CallAllDetached()
{
	ViewHandle self(this);
	WalkViews(fChildren, [](BView* child) { child->_CallAllDetached(); });
	if (self && !fAllDetachedCalled) {
		// Marked first for the same reason: removal from within a hook must not repeat
		// AllDetached.
		fAllDetachedCalled = true;
		AllDetached();
	}
}

void BView::_Unregister()
{
	// Last first: the handlers went to the window in the order of the tree, so each leaves from
	// the end of its list.
	for (auto child = fChildren.rbegin(); child != fChildren.rend(); ++child)
		(*child)->_Unregister();
	// A child added while the branch was being detached never got a window.
	if (fWindow == nullptr)
		return;
	fWindow->_ViewDetached(this);
	fWindow->RemoveHandler(this);
	fWindow = nullptr;
	// A view removed during its own Draw() must not go on using that canvas.
	fCanvas = nullptr;
}

// ---- geometry ----

BRect BView::Bounds() const
{
	// The size of the frame, moved to the scroll position: a frame from 10 to 109 scrolled to 30
	// has bounds from 30 to 129.
	return BRect(fBoundsOrigin.x, fBoundsOrigin.y, fBoundsOrigin.x + fFrame.Width(),
		fBoundsOrigin.y + fFrame.Height());
}

void BView::MoveBy(float dx, float dy)
{
	_SetFrame(fFrame.OffsetByCopy(dx, dy));
}

void BView::MoveTo(BPoint where)
{
	_SetFrame(fFrame.OffsetToCopy(where));
}

void BView::ResizeBy(float dx, float dy)
{
	ResizeTo(fFrame.Width() + dx, fFrame.Height() + dy);
}

void BView::ResizeTo(float width, float height)
{
	BRect frame = fFrame;
	// Width is the distance between the edges, so 99 makes a view of 100 pixels.
	frame.right = frame.left + width;
	frame.bottom = frame.top + height;
	_SetFrame(frame);
}

// The common path of moving and resizing. An unchanged frame ends it at once, without repaint or
// hooks.
void BView::_SetFrame(BRect frame)
{
	if (frame == fFrame)
		return;
	float dx = frame.Width() - fFrame.Width();
	float dy = frame.Height() - fFrame.Height();
	bool moved = frame.LeftTop() != fFrame.LeftTop();
	// The old area is marked before the frame changes and the new one after, so the parent
	// repaints what was uncovered.
	if (fWindow != nullptr && !fTopLevel)
		_InvalidateInParent();
	fFrame = frame;
	if (fWindow == nullptr) {
		// Without a window no hook runs, so the children stay as they are meanwhile.
		if (dx != 0 || dy != 0) {
			for (BView* child : fChildren)
				child->_ParentResized(dx, dy);
		}
		return;
	}
	ViewHandle self(this);
	// The children are adjusted before FrameResized, which therefore sees them in their new
	// places.
	if (dx != 0 || dy != 0)
		WalkViews(fChildren, [dx, dy](BView* child) { child->_ParentResized(dx, dy); });
	if (!self || fTopLevel)
		return;
	_InvalidateInParent();
	// Without B_FRAME_EVENTS neither hook is called. FrameMoved may delete the view, so the handle
	// is tested again before FrameResized.
	if (fFlags & B_FRAME_EVENTS) {
		if (moved)
			FrameMoved(fFrame.LeftTop());
		if ((dx != 0 || dy != 0) && self)
			FrameResized(fFrame.Width(), fFrame.Height());
	}
}

// Each resizing rule keeps the named edges at their distance from the same edges of the parent;
// a centred view keeps its distance from the parent's centre.
void BView::_ParentResized(float dx, float dy)
{
	BRect frame = fFrame;
	// The low four bits hold the horizontal rule and the next four the vertical one, which is why
	// the vertical constants are shifted by 4 below.
	uint32 horizontal = fResizingMode & 0x0f;
	uint32 vertical = (fResizingMode >> 4) & 0x0f;
	// The centre is tested first and both edges before the right one alone. For a parent 20 wider,
	// a centred view moves by 10, one following both edges grows by 20, and one following the
	// right moves by 20. Following the left alone changes nothing.
	if (horizontal & B_FOLLOW_H_CENTER)
		frame.OffsetBy(dx / 2, 0);
	else if ((horizontal & B_FOLLOW_LEFT_RIGHT) == B_FOLLOW_LEFT_RIGHT)
		frame.right += dx;
	else if (horizontal & B_FOLLOW_RIGHT)
		frame.OffsetBy(dx, 0);
	if (vertical & (B_FOLLOW_V_CENTER >> 4))
		frame.OffsetBy(0, dy / 2);
	else if ((vertical & (B_FOLLOW_TOP_BOTTOM >> 4)) == (B_FOLLOW_TOP_BOTTOM >> 4))
		frame.bottom += dy;
	else if (vertical & (B_FOLLOW_BOTTOM >> 4))
		frame.OffsetBy(0, dy);
	_SetFrame(frame);
}

void BView::ScrollBy(float dx, float dy)
{
	ScrollTo(fBoundsOrigin + BPoint(dx, dy));
}

// Takes the point as it is, without limiting it to any content.
void BView::ScrollTo(BPoint where)
{
	if (where == fBoundsOrigin)
		return;
	// Changed before the repaint is asked for, because the bounds start at this origin.
	fBoundsOrigin = where;
	Invalidate();
	if (fHorizontalScrollBar != nullptr)
		fHorizontalScrollBar->_TargetScrolled(where.x);
	if (fVerticalScrollBar != nullptr)
		fVerticalScrollBar->_TargetScrolled(where.y);
}

BScrollBar* BView::ScrollBar(orientation direction) const
{
	return direction == B_VERTICAL ? fVerticalScrollBar : fHorizontalScrollBar;
}

void BView::SetFlags(uint32 flags)
{
	uint32 old = fFlags;
	fFlags = flags;
	// The exclusive or shows whether the pulse bit flipped. Counting only then keeps fPulseViews
	// right when the same flags are set twice.
	if (fWindow != nullptr && ((old ^ flags) & B_PULSE_NEEDED)) {
		fWindow->fPulseViews += (flags & B_PULSE_NEEDED) ? 1 : -1;
		fWindow->_PulseChanged();
	}
}

void BView::ConvertToParent(BPoint* point) const
{
	*point = ConvertToParent(*point);
}

BPoint BView::ConvertToParent(BPoint point) const
{
	// For a frame at (10, 20) scrolled to (0, 30), the point (5, 35) becomes (15, 25).
	return point - fBoundsOrigin + fFrame.LeftTop();
}

void BView::ConvertFromParent(BPoint* point) const
{
	*point = ConvertFromParent(*point);
}

BPoint BView::ConvertFromParent(BPoint point) const
{
	return point - fFrame.LeftTop() + fBoundsOrigin;
}

BRect BView::ConvertToParent(BRect rect) const
{
	return rect.OffsetByCopy(fFrame.LeftTop() - fBoundsOrigin);
}

BRect BView::ConvertFromParent(BRect rect) const
{
	return rect.OffsetByCopy(fBoundsOrigin - fFrame.LeftTop());
}

BPoint BView::_WindowOrigin() const
{
	// Window coordinates of the point (0, 0) of this view's own coordinate system.
	BPoint origin = -fBoundsOrigin;
	if (fTopLevel)
		return origin;
	origin += fFrame.LeftTop();
	// Each ancestor takes off its scrolling and adds its position. A child at (5, 5) in a parent
	// at (20, 10) scrolled to (0, 8) gets (25, 7). The top-level view adds nothing.
	for (const BView* view = fParent; view != nullptr && !view->fTopLevel; view = view->fParent)
		origin = origin - view->fBoundsOrigin + view->fFrame.LeftTop();
	return origin;
}

void BView::ConvertToWindow(BPoint* point) const
{
	*point = ConvertToWindow(*point);
}

BPoint BView::ConvertToWindow(BPoint point) const
{
	return point + _WindowOrigin();
}

void BView::ConvertFromWindow(BPoint* point) const
{
	*point = ConvertFromWindow(*point);
}

BPoint BView::ConvertFromWindow(BPoint point) const
{
	return point - _WindowOrigin();
}

BRect BView::ConvertToWindow(BRect rect) const
{
	return rect.OffsetByCopy(_WindowOrigin());
}

BRect BView::ConvertFromWindow(BRect rect) const
{
	return rect.OffsetByCopy(-_WindowOrigin());
}

BPoint BView::ConvertToScreen(BPoint point) const
{
	point = ConvertToWindow(point);
	// Without a window the result stays relative to the topmost view reached.
	return fWindow != nullptr ? point + fWindow->Frame().LeftTop() : point;
}

BPoint BView::ConvertFromScreen(BPoint point) const
{
	if (fWindow != nullptr)
		point -= fWindow->Frame().LeftTop();
	return ConvertFromWindow(point);
}

BRect BView::ConvertToScreen(BRect rect) const
{
	// The conversion only shifts, so the image of (0, 0) gives the shift for the whole rectangle.
	BPoint offset = ConvertToScreen(BPoint(0, 0));
	return rect.OffsetByCopy(offset);
}

BRect BView::ConvertFromScreen(BRect rect) const
{
	BPoint offset = ConvertFromScreen(BPoint(0, 0));
	return rect.OffsetByCopy(offset);
}

// Cuts the window's bounds by those of this view and its ancestors. The result may be invalid when
// nothing shows, and callers have to test it.
BRect BView::_VisibleWindowRect() const
{
	if (fWindow == nullptr)
		return BRect();
	BRect visible = fWindow->Bounds();
	for (const BView* view = this; view != nullptr && !view->fTopLevel; view = view->fParent)
		visible = visible & view->ConvertToWindow(view->Bounds());
	return visible;
}

// Does not ask whether the view is hidden: Hide() calls it after raising the level, when
// Invalidate() would return without marking the area.
void BView::_InvalidateInParent()
{
	if (fWindow == nullptr || fParent == nullptr || fTopLevel)
		return;
	BRect area = fParent->ConvertToWindow(fFrame) & fParent->_VisibleWindowRect();
	if (area.IsValid())
		fWindow->_InvalidateWindowRect(area);
}

// ---- showing ----

void BView::Show()
{
	// Hide and Show are counted: after two calls of Hide the first Show takes the level to 1 and
	// the view stays hidden, the second reaches 0 and repaints.
	if (--fShowLevel == 0 && fWindow != nullptr)
		_InvalidateInParent();
}

void BView::Hide()
{
	if (++fShowLevel == 1 && fWindow != nullptr)
		_InvalidateInParent();
}

bool BView::IsHidden() const
{
	if (IsHidden(nullptr))
		return true;
	return fWindow != nullptr && fWindow->IsHidden();
}

// Looks at this view and its ancestors up to, but not including, `lookingFrom`. A null goes
// through the whole chain, though not to the window, which IsHidden() adds.
bool BView::IsHidden(const BView* lookingFrom) const
{
	for (const BView* view = this; view != nullptr && view != lookingFrom; view = view->fParent) {
		if (view->fShowLevel > 0)
			return true;
	}
	return false;
}

bool BView::IsFocus() const
{
	return fWindow != nullptr && fWindow->CurrentFocus() == this;
}

// ---- colours and fonts ----

void BView::SetViewColor(rgb_color color)
{
	// Like the other colours, it affects later drawing; nothing is repainted here.
	fViewColor = color;
}

void BView::SetHighColor(rgb_color color)
{
	fHighColor = color;
}

void BView::SetLowColor(rgb_color color)
{
	fLowColor = color;
}

void BView::SetFont(const BFont* font, uint32 mask)
{
	if (font == nullptr)
		return;
	if (mask == B_FONT_ALL)
		fFont = *font;
	else
		BPrivate::FontAccess::Assign(&fFont, *font, mask);
}

void BView::GetFont(BFont* font) const
{
	if (font != nullptr)
		*font = fFont;
}

void BView::SetFontSize(float size)
{
	fFont.SetSize(size);
}

void BView::GetFontHeight(font_height* height) const
{
	fFont.GetHeight(height);
}

float BView::StringWidth(const char* string) const
{
	return fFont.StringWidth(string);
}

float BView::StringWidth(const char* string, int32 length) const
{
	return fFont.StringWidth(string, length);
}

// ---- drawing ----

bool BView::_Canvas(cairo_t** cr, BPoint* origin)
{
	// A context set for Draw() is shared by its drawing calls, so they must leave no path or odd
	// settings behind in it.
	if (fCanvas != nullptr) {
		*cr = fCanvas;
		*origin = fCanvasOrigin;
		return true;
	}
	if (fWindow == nullptr || IsHidden(nullptr))
		return false;
	// Outside Draw() the drawing goes straight into the backing store, clipped to the view,
	// and is shown before the window's thread next waits.
	BRect visible = _VisibleWindowRect();
	if (!visible.IsValid())
		return false;
	// The backing store is asked for after the tests, so hidden or fully clipped views do not
	// touch it.
	cairo_surface_t* store = fWindow->_BackingStore(visible);
	if (store == nullptr)
		return false;
	int left = Round(visible.left);
	int top = Round(visible.top);
	// Both edges count, hence the 1: from 0 to 9 are 10 pixels.
	int width = Round(visible.right) + 1 - left;
	int height = Round(visible.bottom) + 1 - top;
	if (width <= 0 || height <= 0)
		return false;
	*cr = BPrivate::CreateScaledContext(store, fWindow->_Scale());
	cairo_rectangle(*cr, left, top, width, height);
	BPrivate::ClipSharply(*cr);
	*origin = _WindowOrigin();
	fWindow->_ShowWindowRect(visible);
	return true;
}

// Destroys a context made by _Canvas for a single call and leaves that of Draw() alone. Each
// successful _Canvas needs this call.
void BView::_EndCanvas(cairo_t* cr)
{
	if (cr != fCanvas)
		cairo_destroy(cr);
}

void BView::_SetSource(cairo_t* cr, const pattern& fill, BPoint origin)
{
	// Outside B_OP_ALPHA the colour's alpha is ignored and solid colours are opaque.
	bool alpha = fDrawingMode == B_OP_ALPHA;
	auto channel = [](uint8 value) { return value / 255.0; };
	if (fill == B_SOLID_HIGH || fill == B_SOLID_LOW) {
		rgb_color color = fill == B_SOLID_HIGH ? fHighColor : fLowColor;
		cairo_set_source_rgba(cr, channel(color.red), channel(color.green), channel(color.blue),
			alpha ? channel(color.alpha) : 1.0);
		return;
	}
	// An 8 by 8 tile of high and low colour, fixed to the view's coordinates. In B_OP_OVER the
	// low colour's bits are left alone, as on the platform.
	cairo_surface_t* tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
	unsigned char* data = cairo_image_surface_get_data(tile);
	int stride = cairo_image_surface_get_stride(tile);
	for (int y = 0; y < 8; y++) {
		for (int x = 0; x < 8; x++) {
			// The highest bit is the leftmost pixel: a row of 0xf0 has four high pixels, then four
			// low ones.
			bool high = (fill.data[y] & (0x80 >> x)) != 0;
			rgb_color color = high ? fHighColor : fLowColor;
			uint32 a = alpha ? color.alpha : 255;
			if (!high && fDrawingMode == B_OP_OVER)
				a = 0;
			// Cairo's ARGB32 wants the channels multiplied by alpha: red 200 at alpha 128 is
			// stored as 200 * 128 / 255 = 100.
			uint32 pixel = (a << 24) | ((color.red * a / 255) << 16)
				| ((color.green * a / 255) << 8) | (color.blue * a / 255);
			memcpy(data + y * stride + x * 4, &pixel, 4);
		}
	}
	// Cairo has to be told that the pixels were written directly.
	cairo_surface_mark_dirty(tile);
	cairo_pattern_t* source = cairo_pattern_create_for_surface(tile);
	cairo_pattern_set_extend(source, CAIRO_EXTEND_REPEAT);
	cairo_pattern_set_filter(source, CAIRO_FILTER_NEAREST);
	cairo_matrix_t matrix;
	// The matrix leads from the context to the tile, so it subtracts the origin: with origin 13,
	// pixel 13 reads column 0. The pattern thus moves with the view's content.
	cairo_matrix_init_translate(&matrix, -Round(origin.x), -Round(origin.y));
	cairo_pattern_set_matrix(source, &matrix);
	cairo_set_source(cr, source);
	// The context and the pattern hold their own references, so both local ones can go.
	cairo_pattern_destroy(source);
	cairo_surface_destroy(tile);
}

void BView::_FillPixels(cairo_t* cr, BPoint origin, BRect rect)
{
	int left = Round(rect.left + origin.x);
	int top = Round(rect.top + origin.y);
	// Edges are rounded after the origin is added, and the right and bottom pixels are included: 0
	// to 9 fills 10.
	int right = Round(rect.right + origin.x) + 1;
	int bottom = Round(rect.bottom + origin.y) + 1;
	if (right <= left || bottom <= top)
		return;
	cairo_rectangle(cr, left, top, right - left, bottom - top);
	cairo_fill(cr);
}

void BView::FillRect(BRect rect, pattern fill)
{
	if (!rect.IsValid())
		return;
	cairo_t* cr;
	BPoint origin;
	if (!_Canvas(&cr, &origin))
		return;
	_SetSource(cr, fill, origin);
	_FillPixels(cr, origin, rect);
	_EndCanvas(cr);
}

void BView::StrokeRect(BRect rect, pattern stroke)
{
	if (!rect.IsValid())
		return;
	cairo_t* cr;
	BPoint origin;
	if (!_Canvas(&cr, &origin))
		return;
	_SetSource(cr, stroke, origin);
	// One less than the pen, as the strips include both edges: a pen of 3 gives 2, and the top
	// strip runs from top to top + 2. The frame grows inward, within the rectangle.
	float pen = std::max(1.0f, std::round(fPenSize)) - 1;
	_FillPixels(cr, origin, BRect(rect.left, rect.top, rect.right, rect.top + pen));
	_FillPixels(cr, origin, BRect(rect.left, rect.bottom - pen, rect.right, rect.bottom));
	_FillPixels(cr, origin, BRect(rect.left, rect.top, rect.left + pen, rect.bottom));
	_FillPixels(cr, origin, BRect(rect.right - pen, rect.top, rect.right, rect.bottom));
	_EndCanvas(cr);
}

void BView::StrokeLine(BPoint end, pattern stroke)
{
	StrokeLine(fPenLocation, end, stroke);
}

void BView::StrokeLine(BPoint start, BPoint end, pattern stroke)
{
	// The pen moves even when nothing can be drawn, so a chain of lines keeps its shape.
	fPenLocation = end;
	cairo_t* cr;
	BPoint origin;
	if (!_Canvas(&cr, &origin))
		return;
	_SetSource(cr, stroke, origin);
	float pen = std::max(1.0f, std::round(fPenSize)) - 1;
	if (Round(start.x) == Round(end.x) || Round(start.y) == Round(end.y)) {
		// Straight lines cover whole pixels, both end points included.
		BRect rect(std::min(start.x, end.x), std::min(start.y, end.y), std::max(start.x, end.x),
			std::max(start.y, end.y));
		// A thicker pen widens a vertical line to the right and a horizontal one downward.
		if (Round(start.x) == Round(end.x))
			rect.right += pen;
		else
			rect.bottom += pen;
		_FillPixels(cr, origin, rect);
	} else {
		cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
		cairo_set_line_width(cr, std::max(1.0f, fPenSize));
		cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
		// The half pixel puts the end points at pixel centres, and the square cap covers both end
		// pixels.
		cairo_move_to(cr, Round(start.x + origin.x) + 0.5, Round(start.y + origin.y) + 0.5);
		cairo_line_to(cr, Round(end.x + origin.x) + 0.5, Round(end.y + origin.y) + 0.5);
		cairo_stroke(cr);
		// The context may be that of Draw(), whose later calls expect smoothing.
		cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
	}
	_EndCanvas(cr);
}

static void EllipsePath(cairo_t* cr, double cx, double cy, double rx, double ry)
{
	// A scale of 0 would put the cairo context into an error state. With no path added, the
	// caller's fill or stroke draws nothing.
	if (rx <= 0 || ry <= 0)
		return;
	cairo_save(cr);
	cairo_translate(cr, cx, cy);
	cairo_scale(cr, rx, ry);
	cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
	// The path stays while the scale goes, so a later stroke has the same width all around.
	cairo_restore(cr);
}

void BView::FillEllipse(BRect rect, pattern fill)
{
	cairo_t* cr;
	BPoint origin;
	if (!rect.IsValid() || !_Canvas(&cr, &origin))
		return;
	_SetSource(cr, fill, origin);
	// For 0 to 9 the width is 10, which puts the centre at 5 with a radius of 5 and touches all
	// four outer edges.
	double left = Round(rect.left + origin.x);
	double top = Round(rect.top + origin.y);
	double width = Round(rect.right + origin.x) + 1 - left;
	double height = Round(rect.bottom + origin.y) + 1 - top;
	EllipsePath(cr, left + width / 2, top + height / 2, width / 2, height / 2);
	cairo_fill(cr);
	_EndCanvas(cr);
}

void BView::StrokeEllipse(BRect rect, pattern stroke)
{
	cairo_t* cr;
	BPoint origin;
	if (!rect.IsValid() || !_Canvas(&cr, &origin))
		return;
	_SetSource(cr, stroke, origin);
	double pen = std::max(1.0f, fPenSize);
	// Half the pen is taken off at each side so that the stroke stays inside the rectangle. For 0
	// to 9 and a pen of 2, the radius is 4 around 5, and the stroke reaches from 0 to 10.
	double left = Round(rect.left + origin.x) + pen / 2;
	double top = Round(rect.top + origin.y) + pen / 2;
	double width = Round(rect.right + origin.x) + 1 - pen / 2 - left;
	double height = Round(rect.bottom + origin.y) + 1 - pen / 2 - top;
	EllipsePath(cr, left + width / 2, top + height / 2, width / 2, height / 2);
	cairo_set_line_width(cr, pen);
	cairo_stroke(cr);
	_EndCanvas(cr);
}

void BView::DrawString(const char* string, escapement_delta* delta)
{
	DrawString(string, string != nullptr ? (int32)strlen(string) : 0, fPenLocation, delta);
}

void BView::DrawString(const char* string, BPoint location, escapement_delta* delta)
{
	DrawString(string, string != nullptr ? (int32)strlen(string) : 0, location, delta);
}

void BView::DrawString(const char* string, int32 length, BPoint location, escapement_delta*)
{
	if (string == nullptr || length <= 0) {
		// An empty string still moves the pen to the location.
		fPenLocation = location;
		return;
	}
	// The string must be terminated even if `length` covers just a part of it, because strlen
	// reads to the end.
	if (length > (int32)strlen(string))
		length = (int32)strlen(string);
	const BPrivate::FontFace* face = BPrivate::FontAccess::FaceFor(fFont);
	// Held until the method returns, as the layout is used up to the last drawing step.
	std::lock_guard<std::recursive_mutex> textLock(BPrivate::TextLock());
	PangoLayout* layout = BPrivate::LayoutFor(face, string, length);
	PangoRectangle logical;
	pango_layout_get_extents(layout, nullptr, &logical);
	// Set before the canvas is asked for, so the pen advances by the text's width even when
	// nothing shows. BTextView::Draw places its next run by it.
	fPenLocation = BPoint(location.x + (float)logical.width / PANGO_SCALE, location.y);

	cairo_t* cr;
	BPoint origin;
	if (!_Canvas(&cr, &origin))
		return;
	double baseline = (double)pango_layout_get_baseline(layout) / PANGO_SCALE;
	rgb_color color = fHighColor;
	cairo_set_source_rgba(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0,
		fDrawingMode == B_OP_ALPHA ? color.alpha / 255.0 : 1.0);
	// The location is on the baseline but Pango draws from the layout's top: for y 30 and a
	// baseline 12 below the top, drawing starts at 18.
	cairo_move_to(cr, Round(location.x + origin.x), Round(location.y + origin.y) - baseline);
	pango_cairo_show_layout(cr, layout);
	// Drops the current point set above, so that it does not become part of the next shape in a
	// shared context.
	cairo_new_path(cr);
	_EndCanvas(cr);
}

void BView::Invalidate(BRect rect)
{
	if (fWindow == nullptr || IsHidden(nullptr) || !rect.IsValid())
		return;
	// Cut to what shows, so areas scrolled or clipped away cause no repaint.
	BRect area = ConvertToWindow(rect) & _VisibleWindowRect();
	if (area.IsValid())
		fWindow->_InvalidateWindowRect(area);
}

void BView::Invalidate()
{
	Invalidate(Bounds());
}

void BView::Flush() const
{
	if (fWindow != nullptr)
		fWindow->Flush();
}

void BView::Sync() const
{
	if (fWindow != nullptr)
		fWindow->Sync();
}

// The position comes back in this view's coordinates, scrolling included. Either pointer may be
// null, and without a window no buttons are reported.
void BView::GetMouse(BPoint* location, uint32* buttons, bool)
{
	if (fWindow == nullptr) {
		if (location != nullptr)
			*location = BPoint();
		if (buttons != nullptr)
			*buttons = 0;
		return;
	}
	if (location != nullptr)
		*location = ConvertFromWindow(fWindow->fInput->MousePosition());
	if (buttons != nullptr)
		*buttons = fWindow->fInput->MouseButtons();
}

void BView::SetToolTip(const char* text)
{
	fToolTipText = text != nullptr ? text : "";
}

status_t BView::SetMouseEventMask(uint32 mask, uint32)
{
	if (fWindow == nullptr)
		return B_NO_INIT;
	// Replaces the earlier mask rather than adding to it. The second argument is not used.
	fEventMask = mask;
	return B_OK;
}
