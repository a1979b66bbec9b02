// A window: a looper whose one thread handles both its message queue and the events of its
// display window, and a tree of views drawn into a backing store of its own, as on the platform.
// Without a display (no DISPLAY), windows still run, lay out and draw, offscreen.
#pragma once

#include <InterfaceDefs.h>
#include <Looper.h>
#include <Rect.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class BView;
struct _cairo_surface;

namespace BPrivate {
class InputRouter;
class ViewHandle;
class ViewRegistry;
class HostLink;
class WindowAccess;
} // namespace BPrivate

#define B_CURRENT_WORKSPACE 0
#define B_ALL_WORKSPACES 0xffffffff

class BWindow : public BLooper {
public:
	// The frame is the content area in screen coordinates. The window starts hidden and locked
	// by the constructing thread; the first Show() starts its thread.
	BWindow(BRect frame, const char* title, window_type type, uint32 flags,
		uint32 workspace = B_CURRENT_WORKSPACE);
	BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
		uint32 workspace = B_CURRENT_WORKSPACE);
	// Detaches and deletes every view of the window.
	~BWindow() override;

	// Show() calls it the first time; it starts the window's thread.
	thread_id Run() override;
	// Must be called with the window locked; the window is hidden, closed and deleted.
	void Quit() override;

	void DispatchMessage(BMessage* message, BHandler* handler) override;
	void MessageReceived(BMessage* message) override;

	// Hooks.
	virtual void FrameMoved(BPoint newPosition);
	virtual void FrameResized(float newWidth, float newHeight);
	virtual void WindowActivated(bool active);
	virtual void Minimize(bool minimize);
	virtual void Zoom();

	// Views. The window takes ownership of the views added to it.
	void AddChild(BView* child, BView* before = nullptr);
	bool RemoveChild(BView* child);
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;
	BView* FindView(const char* name) const;
	// The deepest shown view under the point, in window coordinates.
	BView* FindView(BPoint point) const;
	BView* CurrentFocus() const;
	BView* LastMouseMovedView() const;

	// Show and Hide nest: a window hidden twice needs two Show() calls. A hidden window's thread
	// keeps running and handling its messages.
	virtual void Show();
	virtual void Hide();
	bool IsHidden() const { return fShowLevel.load() > 0; }
	bool IsMinimized() const { return fMinimized.load(); }
	void Activate(bool active = true);
	bool IsActive() const { return fActive.load(); }

	void SetTitle(const char* title);
	const char* Title() const { return fTitle.c_str(); }
	BRect Frame() const;
	BRect Bounds() const;
	void MoveBy(float dx, float dy);
	void MoveTo(BPoint where);
	void MoveTo(float x, float y) { MoveTo(BPoint(x, y)); }
	// Sizes are frame widths and heights (the pixel count less one), kept within the limits.
	void ResizeBy(float dx, float dy);
	void ResizeTo(float width, float height);
	void SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight);
	void GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight, float* maxHeight) const;

	// Views with B_PULSE_NEEDED get Pulse() at this rate; 0 stops it.
	void SetPulseRate(bigtime_t rate);
	bigtime_t PulseRate() const { return fPulseRate; }

	// Command (Alt) + key, or Ctrl + key, posts the message (the window takes ownership) to the
	// target, or to the window when no target is given. Letters match in either case.
	void AddShortcut(uint32 key, uint32 modifiers, BMessage* message);
	void AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target);
	void RemoveShortcut(uint32 key, uint32 modifiers);
	bool HasShortcut(uint32 key, uint32 modifiers) const;

	window_type Type() const;
	status_t SetType(window_type type);
	window_look Look() const { return fLook; }
	status_t SetLook(window_look look);
	window_feel Feel() const { return fFeel; }
	status_t SetFeel(window_feel feel);
	uint32 Flags() const { return fFlags; }
	status_t SetFlags(uint32 flags);
	uint32 Workspaces() const { return fWorkspaces; }
	void SetWorkspaces(uint32 workspaces) { fWorkspaces = workspaces; }

	// Draws what was invalidated now instead of before the next wait.
	void UpdateIfNeeded();
	bool NeedsUpdate() const;
	void Flush() const;
	void Sync() const;

protected:
	void BeforeWait() override;

private:
	friend class BView;
	friend class BPrivate::InputRouter;
	friend class BPrivate::ViewHandle;
	friend class BPrivate::HostLink;
	friend class BPrivate::WindowAccess;

	struct Shortcut {
		uint32 key;
		uint32 modifiers;
		BMessage* message;
		BHandler* target;
		bool toApplication = false;
	};

	void _Init(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
		uint32 workspace);
	// The view's token for this attachment.
	int32 _ViewAttached(BView* view);
	// Arms the pulse timer for the rate, or stops it, after the rate or the views changed;
	// `restart` begins a new period even when it runs.
	void _PulseChanged(bool restart = false);
	void _Pulse();
	void _ViewDetached(BView* view);
	// Every view of the window but the hidden top view, parents before children.
	std::vector<BView*> _ViewsInOrder() const;
	void _InvalidateWindowRect(BRect rect);
	// Marks a part drawn outside the update round, to be shown before the next wait.
	void _ShowWindowRect(BRect rect);
	struct _cairo_surface* _BackingStore(BRect area) const;
	// Pixels of the backing store per point.
	float _Scale() const;
	void _ApplyFrame(BRect frame, bool fromHost);
	// Hidden windows draw only when `evenHidden` where the display keeps the pixels.
	void _DrawPending(bool evenHidden = false);
	bool _HandleShortcut(BMessage* message);
	void _ServiceFromOtherThread();

	std::string fTitle;
	BRect fFrame;
	window_look fLook = B_TITLED_WINDOW_LOOK;
	window_feel fFeel = B_NORMAL_WINDOW_FEEL;
	uint32 fFlags = 0;
	uint32 fWorkspaces = B_CURRENT_WORKSPACE;
	std::atomic<int32> fShowLevel{1};
	std::atomic<bool> fMinimized{false};
	std::atomic<bool> fActive{false};
	bool fStarted = false;
	float fMinWidth = 0;
	float fMaxWidth = 32768;
	float fMinHeight = 0;
	float fMaxHeight = 32768;
	BPoint fReportedPosition;
	float fReportedWidth;
	float fReportedHeight;

	bigtime_t fPulseRate = 500000;
	int32 fPulseViews = 0;
	// Armed only while a view needs pulses.
	int32 fPulseTimer = -1;

	BView* fTopView = nullptr;
	// Views being attached right now; AllAttached waits until the outermost attachment is done.
	int32 fAttachDepth = 0;
	std::vector<Shortcut> fShortcuts;

	std::unique_ptr<BPrivate::ViewRegistry> fViewRegistry;
	std::unique_ptr<BPrivate::InputRouter> fInput;

	std::unique_ptr<BPrivate::HostLink> fHostLink;
};
