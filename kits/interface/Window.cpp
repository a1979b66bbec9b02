#include "Window.h"

#include "DisplayScale.h"
#include "HostLink.h"
#include "HostWindow.h"
#include "InputRouter.h"
#include "Pixels.h"
#include "View.h"
#include "ViewHandle.h"

#include <AppDefs.h>
#include <Application.h>
#include <Autolock.h>
#include <Messenger.h>
#include <OS.h>

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

using BPrivate::Round;

namespace {

// Events taken from the display per turn of the loop: few enough that they always fit the queue,
// which is empty when the loop turns.
constexpr int32 kEventBatch = 64;

// How long a window keeps the memory of its last large image for the next round: the rounds of a
// start or a resize come within it.
constexpr bigtime_t kSpareLife = 100000;

// Shared by the windows of the program, so that when the display goes away under several of them
// the application is asked to quit once.
std::atomic<bool> sApplicationToldOfLoss{false};

// Splits a window type into the look and feel that the rest of the class works with; Type() goes
// the other way. A type without its own case gets the titled look and the normal feel.
void LookAndFeelFor(window_type type, window_look* look, window_feel* feel)
{
	*feel = B_NORMAL_WINDOW_FEEL;
	switch (type) {
		case B_MODAL_WINDOW:
			*look = B_MODAL_WINDOW_LOOK;
			*feel = B_MODAL_APP_WINDOW_FEEL;
			break;
		case B_DOCUMENT_WINDOW:
			*look = B_DOCUMENT_WINDOW_LOOK;
			break;
		case B_BORDERED_WINDOW:
			*look = B_BORDERED_WINDOW_LOOK;
			break;
		case B_FLOATING_WINDOW:
			*look = B_FLOATING_WINDOW_LOOK;
			*feel = B_FLOATING_APP_WINDOW_FEEL;
			break;
		default:
			*look = B_TITLED_WINDOW_LOOK;
			break;
	}
}

} // namespace

namespace BPrivate {

void HostLink::HostEvent(BMessage* message)
{
	if (message->what == B_MOUSE_DOWN || message->what == B_MOUSE_WHEEL_CHANGED) {
		// The view is decided now, where the user pointed; if it goes away before the message
		// is handled, the event is dropped rather than given to another view.
		BPoint where;
		if (FindPointField(message, "where", &where) == B_OK) {
			BView* view = fWindow->FindView(where);
			if (view != nullptr)
				message->AddInt32("_view_token", view->fToken);
		}
	}
	if (message->what == B_WINDOW_MOVED || message->what == B_WINDOW_RESIZED)
		message->AddBool("_from_host", true);
	fWindow->PostMessage(message);
}

void HostLink::HostLost()
{
	fLost = true;
	fWindow->_WakeUp();
}

} // namespace BPrivate

using BPrivate::HostLink;

// ---- construction ----

BWindow::BWindow(BRect frame, const char* title, window_type type, uint32 flags, uint32 workspace)
	: BLooper(title, B_DISPLAY_PRIORITY)
{
	window_look look;
	window_feel feel;
	LookAndFeelFor(type, &look, &feel);
	_Init(frame, title, look, feel, flags, workspace);
}

BWindow::BWindow(BRect frame, const char* title, window_look look, window_feel feel, uint32 flags,
	uint32 workspace)
	: BLooper(title, B_DISPLAY_PRIORITY)
{
	_Init(frame, title, look, feel, flags, workspace);
}

void BWindow::_Init(BRect frame, const char* title, window_look look, window_feel feel,
	uint32 flags, uint32 workspace)
{
	fTitle = title != nullptr ? title : "";
	// A window has whole-pixel sizes; its position may be fractional, as a centred frame is.
	frame.right = frame.left + std::max(0.0f, std::round(frame.Width()));
	frame.bottom = frame.top + std::max(0.0f, std::round(frame.Height()));
	fFrame = frame;
	fLook = look;
	fFeel = feel;
	fFlags = flags;
	fWorkspaces = workspace;
	fReportedPosition = frame.LeftTop();
	fReportedWidth = frame.Width();
	fReportedHeight = frame.Height();

	fViewRegistry = std::make_unique<BPrivate::ViewRegistry>();
	fInput = std::make_unique<BPrivate::InputRouter>(this);
	fHostLink = std::make_unique<HostLink>(this, BPrivate::DisplayScale());
	fHostLink->fCompositor.AllocateStore(fFrame.Width(), fFrame.Height());

	fTopView = new BView(Bounds(), "top view", B_FOLLOW_ALL_SIDES, 0);
	fTopView->fTopLevel = true;
	fTopView->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
	fTopView->_Attach(this);

	BPrivate::HostWindowSetup setup;
	setup.frame = fFrame;
	setup.title = fTitle;
	setup.look = look;
	setup.feel = feel;
	setup.flags = flags;
	setup.background = fTopView->ViewColor();
	setup.scale = fHostLink->fCompositor.Scale();
	fHostLink->fHost = BPrivate::CreateHostWindow(fHostLink.get(), setup);
	fHostLink->fCompositor.SetHost(fHostLink->fHost.get());
	fHostLink->fHostSource = AddSource(fHostLink->fHost->EventDescriptor(), POLLIN, [this](short) {
		if (fHostLink->fHost->ProcessEvents(kEventBatch))
			_WakeUp();
		// A lost connection stays readable or hung up; waiting on it would only spin.
		if (fHostLink->fHost->IsLost())
			RemoveSource(fHostLink->fHostSource);
	});
	fHostLink->fHost->SetSizeLimits(fMinWidth, fMaxWidth, fMinHeight, fMaxHeight);
	_InvalidateWindowRect(Bounds());

	// The platform's shortcuts of every window: Command+Q asks the application to quit,
	// Command+W closes the window.
	fShortcuts.push_back(Shortcut{'q', B_COMMAND_KEY, new BMessage(B_QUIT_REQUESTED), nullptr});
	fShortcuts.back().toApplication = true;
	if (!(flags & B_NOT_CLOSABLE))
		fShortcuts.push_back(Shortcut{'w', B_COMMAND_KEY, new BMessage(B_QUIT_REQUESTED), nullptr});

	BApplication::_RegisterWindow(this, this);
}

BWindow::~BWindow()
{
	BApplication::_UnregisterWindow(this);
	while (fTopView->CountChildren() > 0) {
		BView* child = fTopView->ChildAt(0);
		fTopView->RemoveChild(child);
		delete child;
	}
	fTopView->_Unregister();
	delete fTopView;
	fTopView = nullptr;
	for (Shortcut& shortcut : fShortcuts)
		delete shortcut.message;
	fShortcuts.clear();
	fHostLink->fHost.reset();
	fHostLink.reset();
}

thread_id BWindow::Run()
{
	// Set before the thread starts, so that a later Show() does not call Run() again.
	fStarted = true;
	return BLooper::Run();
}

void BWindow::Quit()
{
	if (!IsLocked() && !Lock())
		return;
	// As on the platform, the window disappears at once, before its thread has ended.
	if (fHostLink->fHost != nullptr && !IsHidden()) {
		fHostLink->fHost->SetVisible(false, false);
		fHostLink->fHost->Flush();
	}
	BLooper::Quit();
}

// ---- messages ----

void BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
	// Only messages addressed to the window itself are handled here. Those for a view or another
	// handler, and codes without a case, go on to BLooper.
	if (handler == this) {
		switch (message->what) {
			case B_MOUSE_DOWN:
			case B_MOUSE_UP:
			case B_MOUSE_MOVED:
			case B_MOUSE_WHEEL_CHANGED:
				fInput->HandleMouse(message);
				return;
			case B_KEY_DOWN:
				fInput->HandleKeyDown(message);
				return;
			case B_KEY_UP:
				fInput->HandleKeyUp(message);
				return;
			case B_WINDOW_ACTIVATED: {
				bool active;
				// A report that repeats the present state is dropped, so the hooks run only on a
				// real change.
				if (message->FindBool("active", &active) != B_OK || active == fActive.load())
					return;
				fActive = active;
				if (!active)
					fInput->HideToolTip();
				WindowActivated(active);
				// The views are listed before the first of their hooks runs, so a view that a hook
				// adds is not called in this round.
				BPrivate::WalkViews(_ViewsInOrder(),
					[active](BView* view) { view->WindowActivated(active); });
				return;
			}
			case B_WINDOW_RESIZED: {
				float width, height;
				if (message->FindFloat("width", &width) != B_OK
					|| message->FindFloat("height", &height) != B_OK)
					return;
				// The window's own resizing has been applied already; only the display's is new.
				bool fromHost = message->GetBool("_from_host", false);
				if (fromHost && (width != fFrame.Width() || height != fFrame.Height())) {
					BRect frame = fFrame;
					frame.right = frame.left + width;
					frame.bottom = frame.top + height;
					// The true keeps _ApplyFrame from sending the display's own size back to it.
					_ApplyFrame(frame, true);
				}
				// Compares with the last reported size, not with the message. If the program
				// resizes from 200 to 300 and then to 400 before the loop turns, the first message
				// reports 400 and the second finds nothing new.
				if (fFrame.Width() != fReportedWidth || fFrame.Height() != fReportedHeight) {
					fReportedWidth = fFrame.Width();
					fReportedHeight = fFrame.Height();
					FrameResized(fReportedWidth, fReportedHeight);
				}
				return;
			}
			case B_WINDOW_MOVED: {
				BPoint where;
				if (BPrivate::FindPointField(message, "where", &where) != B_OK)
					return;
				// An unmarked message may be older than the latest MoveTo, so its position is not
				// taken over; the frame already holds the newest one.
				if (message->GetBool("_from_host", false))
					fFrame.OffsetTo(where);
				if (fFrame.LeftTop() != fReportedPosition) {
					fReportedPosition = fFrame.LeftTop();
					FrameMoved(fReportedPosition);
				}
				return;
			}
			case B_MINIMIZE: {
				bool minimize;
				if (message->FindBool("minimize", &minimize) == B_OK)
					Minimize(minimize);
				return;
			}
			case B_ZOOM:
				Zoom();
				return;
			case B_QUIT_REQUESTED:
				if (QuitRequested()) {
					if ((fFlags & B_QUIT_ON_WINDOW_CLOSE) && be_app != nullptr)
						be_app_messenger.SendMessage(B_QUIT_REQUESTED);
					// Comes after the message to the application, because Quit() ends this
					// window's loop.
					Quit();
				}
				return;
		}
	}
	BLooper::DispatchMessage(message, handler);
}

void BWindow::MessageReceived(BMessage* message)
{
	BLooper::MessageReceived(message);
}

void BWindow::FrameMoved(BPoint)
{
}

void BWindow::FrameResized(float, float)
{
}

void BWindow::WindowActivated(bool)
{
}

void BWindow::Minimize(bool minimize)
{
	BAutolock lock(this);
	// A restore goes to the display even when the window takes itself to be shown: the display
	// may have minimized it a moment ago, before the window has read that (a second start's
	// request to show it can come first), and the display then counts that as done before it.
	if (fMinimized.load() == minimize && minimize)
		return;
	fMinimized = minimize;
	if (!IsHidden())
		fHostLink->fHost->SetMinimized(minimize);
	_ServiceFromOtherThread();
}

void BWindow::Zoom()
{
}

// ---- views ----

void BWindow::AddChild(BView* child, BView* before)
{
	BAutolock lock(this);
	fTopView->AddChild(child, before);
}

bool BWindow::RemoveChild(BView* child)
{
	BAutolock lock(this);
	return fTopView->RemoveChild(child);
}

int32 BWindow::CountChildren() const
{
	return fTopView->CountChildren();
}

BView* BWindow::ChildAt(int32 index) const
{
	return fTopView->ChildAt(index);
}

BView* BWindow::FindView(const char* name) const
{
	return fTopView->FindView(name);
}

// Walks down from a view to the innermost visible one under the point. The topmost child that
// contains the point decides: its siblings below are not tried, and it is the answer itself when
// none of its own children is hit.
static BView* DeepestViewAt(BView* view, BPoint where)
{
	// `where` is in the view's own coordinates; later children lie on top of earlier ones.
	for (int32 i = view->CountChildren() - 1; i >= 0; i--) {
		BView* child = view->ChildAt(i);
		if (child->IsHidden(view) || !child->Frame().Contains(where))
			continue;
		// Each level needs the point in its own coordinates. For a child at (10, 20) scrolled to
		// (0, 100), the point (15, 25) becomes (5, 105).
		return DeepestViewAt(child, child->ConvertFromParent(where));
	}
	return view;
}

BView* BWindow::FindView(BPoint point) const
{
	if (!Bounds().Contains(point))
		return nullptr;
	BView* view = DeepestViewAt(fTopView, point);
	// The top view stands for the bare window, so callers get null instead of it.
	return view != fTopView ? view : nullptr;
}

BView* BWindow::CurrentFocus() const
{
	return fInput->Focus();
}

BView* BWindow::LastMouseMovedView() const
{
	return fInput->Hover();
}

int32 BWindow::_ViewAttached(BView* view)
{
	if (view->fFlags & B_PULSE_NEEDED) {
		fPulseViews++;
		_PulseChanged();
	}
	return fViewRegistry->Register(view);
}

void BWindow::_ViewDetached(BView* view)
{
	// Its token resolves to nothing from now on: input on its way to it is dropped.
	fViewRegistry->Unregister(view->fToken);
	if (view->fFlags & B_PULSE_NEEDED) {
		fPulseViews--;
		_PulseChanged();
	}
}

// Lists the views parents first and siblings in their order, without the top view. The stack gives
// back the last one pushed, so children are pushed from last to first: A with children A1 and A2,
// followed by B, comes out as A, A1, A2, B.
std::vector<BView*> BWindow::_ViewsInOrder() const
{
	std::vector<BView*> views;
	std::vector<BView*> pending;
	for (int32 i = fTopView->CountChildren() - 1; i >= 0; i--)
		pending.push_back(fTopView->ChildAt(i));
	while (!pending.empty()) {
		BView* view = pending.back();
		pending.pop_back();
		views.push_back(view);
		for (int32 i = view->CountChildren() - 1; i >= 0; i--)
			pending.push_back(view->ChildAt(i));
	}
	return views;
}

// ---- showing ----

void BWindow::Show()
{
	bool start = false;
	{
		BAutolock lock(this);
		if (!lock.IsLocked())
			return;
		if (--fShowLevel == 0) {
			fHostLink->fHost->SetVisible(true, fMinimized.load());
			_InvalidateWindowRect(Bounds());
			_ServiceFromOtherThread();
		}
		start = !fStarted;
	}
	// The first Show() starts the thread, which takes over the constructor's lock.
	if (start)
		Run();
}

void BWindow::Hide()
{
	BAutolock lock(this);
	if (!lock.IsLocked())
		return;
	if (++fShowLevel == 1) {
		fHostLink->fHost->SetVisible(false, fMinimized.load());
		_ServiceFromOtherThread();
	}
}

void BWindow::Activate(bool active)
{
	BAutolock lock(this);
	if (active && !IsHidden()) {
		fHostLink->fHost->Activate();
		_ServiceFromOtherThread();
	}
}

void BWindow::SetTitle(const char* title)
{
	BAutolock lock(this);
	fTitle = title != nullptr ? title : "";
	SetName(fTitle.c_str());
	fHostLink->fHost->SetTitle(fTitle.c_str());
	_ServiceFromOtherThread();
}

BRect BWindow::Frame() const
{
	return fFrame;
}

BRect BWindow::Bounds() const
{
	return BRect(0, 0, fFrame.Width(), fFrame.Height());
}

void BWindow::MoveBy(float dx, float dy)
{
	BAutolock lock(this);
	MoveTo(fFrame.LeftTop() + BPoint(dx, dy));
}

void BWindow::MoveTo(BPoint where)
{
	BAutolock lock(this);
	if (where == fFrame.LeftTop())
		return;
	fFrame.OffsetTo(where);
	fHostLink->fHost->SetFrame(fFrame);
	BMessage moved(B_WINDOW_MOVED);
	moved.AddInt64("when", system_time());
	BPrivate::AddPointField(&moved, "where", where);
	PostMessage(&moved);
	_ServiceFromOtherThread();
}

void BWindow::ResizeBy(float dx, float dy)
{
	BAutolock lock(this);
	ResizeTo(fFrame.Width() + dx, fFrame.Height() + dy);
}

void BWindow::ResizeTo(float width, float height)
{
	BAutolock lock(this);
	// The inner max keeps the upper bound from falling below the lower one, which std::clamp
	// requires. Rounding keeps the whole-pixel size set up in _Init.
	width = std::round(std::clamp(width, fMinWidth, std::max(fMinWidth, fMaxWidth)));
	height = std::round(std::clamp(height, fMinHeight, std::max(fMinHeight, fMaxHeight)));
	if (width == fFrame.Width() && height == fFrame.Height())
		return;
	BRect frame = fFrame;
	frame.right = frame.left + width;
	frame.bottom = frame.top + height;
	_ApplyFrame(frame, false);
	BMessage resized(B_WINDOW_RESIZED);
	resized.AddInt64("when", system_time());
	resized.AddFloat("width", width);
	resized.AddFloat("height", height);
	PostMessage(&resized);
	_ServiceFromOtherThread();
}

void BWindow::_ApplyFrame(BRect frame, bool fromHost)
{
	fFrame = frame;
	if (!fromHost)
		fHostLink->fHost->SetFrame(frame);
	fHostLink->fCompositor.AllocateStore(fFrame.Width(), fFrame.Height());
	fTopView->_SetFrame(Bounds());
	_InvalidateWindowRect(Bounds());
}

void BWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
	BAutolock lock(this);
	fMinWidth = std::max(0.0f, minWidth);
	fMaxWidth = std::max(fMinWidth, maxWidth);
	fMinHeight = std::max(0.0f, minHeight);
	fMaxHeight = std::max(fMinHeight, maxHeight);
	fHostLink->fHost->SetSizeLimits(fMinWidth, fMaxWidth, fMinHeight, fMaxHeight);
	float width = std::clamp(fFrame.Width(), fMinWidth, fMaxWidth);
	float height = std::clamp(fFrame.Height(), fMinHeight, fMaxHeight);
	if (width != fFrame.Width() || height != fFrame.Height())
		ResizeTo(width, height);
	_ServiceFromOtherThread();
}

void BWindow::GetSizeLimits(float* minWidth, float* maxWidth, float* minHeight,
	float* maxHeight) const
{
	if (minWidth != nullptr)
		*minWidth = fMinWidth;
	if (maxWidth != nullptr)
		*maxWidth = fMaxWidth;
	if (minHeight != nullptr)
		*minHeight = fMinHeight;
	if (maxHeight != nullptr)
		*maxHeight = fMaxHeight;
}

void BWindow::SetPulseRate(bigtime_t rate)
{
	BAutolock lock(this);
	fPulseRate = rate > 0 ? rate : 0;
	_PulseChanged(true);
}

void BWindow::_PulseChanged(bool restart)
{
	BAutolock lock(this);
	bool wanted = fPulseRate > 0 && fPulseViews > 0;
	if (fPulseTimer <= 0) {
		if (!wanted)
			return;
		fPulseTimer = AddTimer(B_INFINITE_TIMEOUT, [this] { _Pulse(); });
	}
	if (!wanted)
		SetTimer(fPulseTimer, B_INFINITE_TIMEOUT);
	else if (restart || TimerDue(fPulseTimer) == B_INFINITE_TIMEOUT)
		SetTimer(fPulseTimer, system_time() + fPulseRate, fPulseRate);
}

// ---- shortcuts ----

void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message)
{
	AddShortcut(key, modifiers, message, nullptr);
}

// Takes ownership of the message, which is deleted with the shortcut. Command is added to the
// modifiers and letters are kept in lower case, so 'Q' with 0 is Command+Q. An earlier shortcut
// with the same pair is replaced, the built-in ones included; a null message changes nothing.
void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target)
{
	if (message == nullptr)
		return;
	BAutolock lock(this);
	RemoveShortcut(key, modifiers);
	fShortcuts.push_back(
		Shortcut{(uint32)tolower((int)key), modifiers | B_COMMAND_KEY, message, target});
}

void BWindow::RemoveShortcut(uint32 key, uint32 modifiers)
{
	BAutolock lock(this);
	key = (uint32)tolower((int)key);
	modifiers |= B_COMMAND_KEY;
	for (auto it = fShortcuts.begin(); it != fShortcuts.end(); ++it) {
		// The modifiers must be equal in full here, while _HandleShortcut compares only some of
		// them.
		if (it->key == key && it->modifiers == modifiers) {
			delete it->message;
			fShortcuts.erase(it);
			// Erasing has made the iterator invalid. Stopping here is enough, since AddShortcut
			// keeps each pair unique.
			return;
		}
	}
}

bool BWindow::HasShortcut(uint32 key, uint32 modifiers) const
{
	key = (uint32)tolower((int)key);
	modifiers |= B_COMMAND_KEY;
	for (const Shortcut& shortcut : fShortcuts) {
		if (shortcut.key == key && shortcut.modifiers == modifiers)
			return true;
	}
	return false;
}

// Looks for a shortcut that fits the key message and sends off its message. True means that the
// key was used up; false leaves it to the caller.
bool BWindow::_HandleShortcut(BMessage* message)
{
	uint32 modifiers = (uint32)message->GetInt32("modifiers", 0);
	// Ctrl is the shortcut key of the Linux desktop: Ctrl alone stands for Command, which stays
	// Alt as on the platform's keymap. Ctrl with Alt is neither.
	if ((modifiers & B_CONTROL_KEY) && !(modifiers & B_COMMAND_KEY))
		modifiers = (modifiers & ~B_CONTROL_KEY) | B_COMMAND_KEY;
	const char* bytes = message->GetString("bytes", "");
	uint32 key = (unsigned char)bytes[0];
	int32 raw = message->GetInt32("raw_char", 0);
	// With Ctrl held the bytes may be a control character: Ctrl+S gives 0x13, below 0x20, so the
	// raw character is used to find 's'. Empty and multi-byte input goes the same way, unless
	// there is no raw character.
	if ((strlen(bytes) != 1 || key < 0x20) && raw != 0)
		key = (uint32)raw;
	key = (uint32)tolower((int)key);
	const uint32 significant = B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY;
	for (const Shortcut& shortcut : fShortcuts) {
		// Command, Control and Option must match exactly, so Ctrl+Alt+S does not set off
		// Command+S. Lock keys and other modifiers are ignored.
		if (shortcut.key != key || (modifiers & significant) != (shortcut.modifiers & significant))
			continue;
		// Shift is checked only when the shortcut asks for it.
		if ((shortcut.modifiers & B_SHIFT_KEY) && !(modifiers & B_SHIFT_KEY))
			continue;
		// The stored message has to serve again, so the time is added to a copy.
		BMessage copy(*shortcut.message);
		copy.AddInt64("when", system_time());
		if (shortcut.toApplication)
			be_app_messenger.SendMessage(&copy);
		else if (shortcut.target == nullptr)
			PostMessage(&copy, this);
		else
			BMessenger(shortcut.target).SendMessage(&copy);
		return true;
	}
	return false;
}

// Modal and floating need both the look and the feel to match. A mixture, such as a modal feel
// with a titled look, has no type of its own and gives B_UNTYPED_WINDOW.
window_type BWindow::Type() const
{
	if (fFeel == B_MODAL_APP_WINDOW_FEEL && fLook == B_MODAL_WINDOW_LOOK)
		return B_MODAL_WINDOW;
	if (fFeel == B_FLOATING_APP_WINDOW_FEEL && fLook == B_FLOATING_WINDOW_LOOK)
		return B_FLOATING_WINDOW;
	if (fFeel != B_NORMAL_WINDOW_FEEL)
		return B_UNTYPED_WINDOW;
	switch (fLook) {
		case B_TITLED_WINDOW_LOOK:
			return B_TITLED_WINDOW;
		case B_DOCUMENT_WINDOW_LOOK:
			return B_DOCUMENT_WINDOW;
		case B_BORDERED_WINDOW_LOOK:
			return B_BORDERED_WINDOW;
		default:
			return B_UNTYPED_WINDOW;
	}
}

status_t BWindow::SetType(window_type type)
{
	window_look look;
	window_feel feel;
	LookAndFeelFor(type, &look, &feel);
	SetLook(look);
	return SetFeel(feel);
}

status_t BWindow::SetLook(window_look look)
{
	BAutolock lock(this);
	fLook = look;
	fHostLink->fHost->SetFlags(fLook, fFeel, fFlags);
	_ServiceFromOtherThread();
	return B_OK;
}

status_t BWindow::SetFeel(window_feel feel)
{
	BAutolock lock(this);
	fFeel = feel;
	fHostLink->fHost->SetFlags(fLook, fFeel, fFlags);
	_ServiceFromOtherThread();
	return B_OK;
}

status_t BWindow::SetFlags(uint32 flags)
{
	BAutolock lock(this);
	fFlags = flags;
	fHostLink->fHost->SetFlags(fLook, fFeel, fFlags);
	_ServiceFromOtherThread();
	return B_OK;
}

// ---- drawing ----

void BWindow::UpdateIfNeeded()
{
	BAutolock lock(this);
	_DrawPending();
	fHostLink->fHost->Flush();
}

bool BWindow::NeedsUpdate() const
{
	return fHostLink->fCompositor.NeedsUpdate();
}

void BWindow::Flush() const
{
	fHostLink->fHost->Flush();
}

// As on the platform, Flush only sends what was asked; Sync also waits until the server has
// done it.
void BWindow::Sync() const
{
	fHostLink->fHost->Sync();
}

void BWindow::_InvalidateWindowRect(BRect rect)
{
	rect = rect & Bounds();
	if (!rect.IsValid())
		return;
	fHostLink->fCompositor.Invalidate(rect);
	_ServiceFromOtherThread();
}

void BWindow::_ShowWindowRect(BRect rect)
{
	rect = rect & Bounds();
	if (!rect.IsValid())
		return;
	fHostLink->fCompositor.Show(rect);
	_ServiceFromOtherThread();
}

cairo_surface_t* BWindow::_BackingStore(BRect area) const
{
	return fHostLink->fCompositor.Canvas(area);
}

float BWindow::_Scale() const
{
	return fHostLink->fCompositor.Scale();
}

void BWindow::_DrawPending(bool evenHidden)
{
	if (fHostLink->fCompositor.DrawPending(fTopView, Bounds(), IsHidden(), evenHidden))
		_ServiceFromOtherThread();
}

// ---- the loop ----

void BWindow::_ServiceFromOtherThread()
{
	// The window's own thread draws and flushes before it waits; another thread has to wake it.
	if (find_thread(nullptr) != Thread())
		_WakeUp();
}

void BWindow::BeforeWait()
{
	HostLink& link = *fHostLink;
	if (link.fLost && !link.fLossHandled) {
		// The display is gone: the window is asked to close, as by its close box, and the
		// application to quit; the program then ends the usual way.
		link.fLossHandled = true;
		PostMessage(B_QUIT_REQUESTED);
		if (be_app != nullptr && !sApplicationToldOfLoss.exchange(true))
			be_app_messenger.SendMessage(B_QUIT_REQUESTED);
	}
	// What is not seen is not drawn: a hidden or minimized window draws once it is shown.
	if (!IsHidden() && !IsMinimized())
		_DrawPending();
	// The memory kept for the next large image waits a while for it, not for ever.
	if (link.fCompositor.HoldsSpare()) {
		bigtime_t when = system_time() + kSpareLife;
		if (link.fSpareTimer <= 0)
			link.fSpareTimer = AddTimer(when, [this] { fHostLink->fCompositor.ReleaseSpare(); });
		else if (TimerDue(link.fSpareTimer) == B_INFINITE_TIMEOUT)
			SetTimer(link.fSpareTimer, when);
	}
	link.fHost->Flush();
	// Last, because presenting may wait for the server, and events that arrive meanwhile are
	// read into Xlib's queue: the descriptor would not show them, so the wait would miss them.
	if (link.fHost->ProcessEvents(kEventBatch))
		_WakeUp();
}

void BWindow::_Pulse()
{
	std::vector<BView*> views = _ViewsInOrder();
	std::erase_if(views, [](BView* view) { return !(view->fFlags & B_PULSE_NEEDED); });
	BPrivate::WalkViews(views, [](BView* view) { view->Pulse(); });
}
