#include "Window.h"

#include "HostWindow.h"
#include "InputRouter.h"
#include "Pixels.h"
#include "View.h"
#include "ViewHandle.h"
#include "WindowPrivate.h"
#include "WindowSnapshot.h"

#include <AppDefs.h>
#include <Application.h>
#include <Messenger.h>
#include <OS.h>

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

using BPrivate::Round;

namespace {

// Events taken from the display per turn of the loop: few enough that they always fit the queue,
// which is empty when the loop turns.
constexpr int32 kEventBatch = 64;

std::atomic<bool> sApplicationToldOfLoss{false};

// The pixels a rectangle covers: both edges inside, as on the platform.
cairo_rectangle_int_t PixelRect(BRect rect)
{
	int left = Round(rect.left);
	int top = Round(rect.top);
	int right = Round(rect.right) + 1;
	int bottom = Round(rect.bottom) + 1;
	return cairo_rectangle_int_t{left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

class LooperLock {
public:
	explicit LooperLock(BLooper* looper) : fLooper(looper), fLocked(looper->Lock()) {}
	~LooperLock()
	{
		if (fLocked)
			fLooper->Unlock();
	}
	bool IsLocked() const { return fLocked; }

private:
	BLooper* fLooper;
	bool fLocked;
};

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

// What the window keeps of its display: the host, the backing store, and the regions still to
// be drawn and to be shown.
class WindowState : public HostListener {
public:
	explicit WindowState(BWindow* window) : fWindow(window)
	{
		fUpdate = cairo_region_create();
		fPresent = cairo_region_create();
	}

	~WindowState() override
	{
		StoreReady();
		if (fStore != nullptr)
			cairo_surface_destroy(fStore);
		cairo_region_destroy(fUpdate);
		cairo_region_destroy(fPresent);
	}

	void HostEvent(BMessage* message) override
	{
		if (message->what == B_MOUSE_DOWN || message->what == B_MOUSE_WHEEL_CHANGED) {
			// The view is decided now, where the user pointed; if it goes away before the
			// message is handled, the event is dropped rather than given to another view.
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

	void HostExposed(BRect rect) override
	{
		cairo_rectangle_int_t pixels = PixelRect(rect);
		cairo_region_union_rectangle(fPresent, &pixels);
	}

	void HostLost() override
	{
		fLost = true;
		fWindow->_WakeUp();
	}

	void AllocateStore()
	{
		StoreReady();
		int width = std::max(1, Round(fWindow->fFrame.Width()) + 1);
		int height = std::max(1, Round(fWindow->fFrame.Height()) + 1);
		if (fStore != nullptr && width == fStoreWidth && height == fStoreHeight)
			return;
		if (fStore == nullptr && _ClearAside(width, height))
			return;
		cairo_surface_t* store = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
		if (fStore != nullptr) {
			// Keep what was there until the new parts are drawn.
			cairo_t* cr = cairo_create(store);
			cairo_set_source_surface(cr, fStore, 0, 0);
			cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
			cairo_paint(cr);
			cairo_destroy(cr);
			cairo_surface_destroy(fStore);
		}
		fStore = store;
		fStoreWidth = width;
		fStoreHeight = height;
	}

	// Returns once the store is cleared; before anything else touches it.
	void StoreReady()
	{
		if (fClearing.joinable())
			fClearing.join();
	}

private:
	// A new large buffer's pages are only made as they are first written to, which for a whole
	// window takes about as long as drawing it. The first store is cleared (and so made) on a
	// thread of its own, while the window is still being built and its fonts loaded.
	bool _ClearAside(int width, int height)
	{
		int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
		size_t size = (size_t)stride * height;
		if (stride <= 0 || size < kClearAsideBytes)
			return false;
		unsigned char* data = (unsigned char*)malloc(size);
		if (data == nullptr)
			return false;
		cairo_surface_t* store = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_RGB24,
			width, height, stride);
		static cairo_user_data_key_t sDataKey;
		if (cairo_surface_status(store) != CAIRO_STATUS_SUCCESS
			|| cairo_surface_set_user_data(store, &sDataKey, data, free) != CAIRO_STATUS_SUCCESS) {
			cairo_surface_destroy(store);
			free(data);
			return false;
		}
		try {
			fClearing = std::thread([data, size] { memset(data, 0, size); });
		} catch (const std::system_error&) {
			memset(data, 0, size);
		}
		fStore = store;
		fStoreWidth = width;
		fStoreHeight = height;
		return true;
	}

	static constexpr size_t kClearAsideBytes = 256 * 1024;
	std::thread fClearing;

public:
	BWindow* fWindow;
	std::unique_ptr<HostWindow> fHost;
	int32 fHostSource = -1;
	cairo_surface_t* fStore = nullptr;
	int fStoreWidth = 0;
	int fStoreHeight = 0;
	cairo_region_t* fUpdate;
	cairo_region_t* fPresent;
	std::atomic<bool> fLost{false};
	bool fLossHandled = false;
	int64 fDrawCount = 0;
	std::atomic<int64> fPresentCount{0};
};

} // namespace BPrivate

using BPrivate::WindowState;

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
	fState = std::make_unique<WindowState>(this);
	fState->AllocateStore();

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
	fState->fHost = BPrivate::CreateHostWindow(fState.get(), setup);
	fState->fHostSource = AddSource(fState->fHost->EventDescriptor(), POLLIN, [this](short) {
		if (fState->fHost->ProcessEvents(kEventBatch))
			_WakeUp();
		// A lost connection stays readable or hung up; waiting on it would only spin.
		if (fState->fHost->IsLost())
			RemoveSource(fState->fHostSource);
	});
	fState->fHost->SetSizeLimits(fMinWidth, fMaxWidth, fMinHeight, fMaxHeight);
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
	fState->fHost.reset();
	fState.reset();
}

thread_id BWindow::Run()
{
	fStarted = true;
	return BLooper::Run();
}

void BWindow::Quit()
{
	if (!IsLocked() && !Lock())
		return;
	// As on the platform, the window disappears at once, before its thread has ended.
	if (fState->fHost != nullptr && !IsHidden()) {
		fState->fHost->SetVisible(false, false);
		fState->fHost->Flush();
	}
	BLooper::Quit();
}

// ---- messages ----

void BWindow::DispatchMessage(BMessage* message, BHandler* handler)
{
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
				if (message->FindBool("active", &active) != B_OK || active == fActive.load())
					return;
				fActive = active;
				if (!active)
					fInput->HideToolTip();
				WindowActivated(active);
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
					_ApplyFrame(frame, true);
				}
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
	LooperLock lock(this);
	if (fMinimized.load() == minimize)
		return;
	fMinimized = minimize;
	if (!IsHidden())
		fState->fHost->SetMinimized(minimize);
	_ServiceFromOtherThread();
}

void BWindow::Zoom()
{
}

// ---- views ----

void BWindow::AddChild(BView* child, BView* before)
{
	LooperLock lock(this);
	fTopView->AddChild(child, before);
}

bool BWindow::RemoveChild(BView* child)
{
	LooperLock lock(this);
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

static BView* DeepestViewAt(BView* view, BPoint where)
{
	// `where` is in the view's own coordinates; later children lie on top of earlier ones.
	for (int32 i = view->CountChildren() - 1; i >= 0; i--) {
		BView* child = view->ChildAt(i);
		if (child->IsHidden(view) || !child->Frame().Contains(where))
			continue;
		return DeepestViewAt(child, child->ConvertFromParent(where));
	}
	return view;
}

BView* BWindow::FindView(BPoint point) const
{
	if (!Bounds().Contains(point))
		return nullptr;
	BView* view = DeepestViewAt(fTopView, point);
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
		_ServiceFromOtherThread();
	}
	return fViewRegistry->Register(view);
}

void BWindow::_ViewDetached(BView* view)
{
	// Its token resolves to nothing from now on: input on its way to it is dropped.
	fViewRegistry->Unregister(view->fToken);
	if (view->fFlags & B_PULSE_NEEDED)
		fPulseViews--;
}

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

// ---- the view registry ----

namespace BPrivate {

namespace {
std::atomic<int32> sNextViewToken{1};
}

int32 ViewRegistry::Register(BView* view)
{
	int32 token = sNextViewToken++;
	fViews[token] = view;
	return token;
}

void ViewRegistry::Unregister(int32 token)
{
	fViews.erase(token);
}

BView* ViewRegistry::Find(int32 token) const
{
	auto found = fViews.find(token);
	return found != fViews.end() ? found->second : nullptr;
}

ViewHandle::ViewHandle(BView* view)
{
	if (view != nullptr && view->fWindow != nullptr) {
		fRegistry = view->fWindow->fViewRegistry.get();
		fToken = view->fToken;
	}
}

} // namespace BPrivate

// ---- showing ----

void BWindow::Show()
{
	bool start = false;
	{
		LooperLock lock(this);
		if (!lock.IsLocked())
			return;
		if (--fShowLevel == 0) {
			fState->fHost->SetVisible(true, fMinimized.load());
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
	LooperLock lock(this);
	if (!lock.IsLocked())
		return;
	if (++fShowLevel == 1) {
		fState->fHost->SetVisible(false, fMinimized.load());
		_ServiceFromOtherThread();
	}
}

void BWindow::Activate(bool active)
{
	LooperLock lock(this);
	if (active && !IsHidden()) {
		fState->fHost->Activate();
		_ServiceFromOtherThread();
	}
}

void BWindow::SetTitle(const char* title)
{
	LooperLock lock(this);
	fTitle = title != nullptr ? title : "";
	SetName(fTitle.c_str());
	fState->fHost->SetTitle(fTitle.c_str());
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
	LooperLock lock(this);
	MoveTo(fFrame.LeftTop() + BPoint(dx, dy));
}

void BWindow::MoveTo(BPoint where)
{
	LooperLock lock(this);
	if (where == fFrame.LeftTop())
		return;
	fFrame.OffsetTo(where);
	fState->fHost->SetFrame(fFrame);
	BMessage moved(B_WINDOW_MOVED);
	moved.AddInt64("when", system_time());
	BPrivate::AddPointField(&moved, "where", where);
	PostMessage(&moved);
	_ServiceFromOtherThread();
}

void BWindow::ResizeBy(float dx, float dy)
{
	LooperLock lock(this);
	ResizeTo(fFrame.Width() + dx, fFrame.Height() + dy);
}

void BWindow::ResizeTo(float width, float height)
{
	LooperLock lock(this);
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
		fState->fHost->SetFrame(frame);
	fState->AllocateStore();
	fTopView->_SetFrame(Bounds());
	_InvalidateWindowRect(Bounds());
}

void BWindow::SetSizeLimits(float minWidth, float maxWidth, float minHeight, float maxHeight)
{
	LooperLock lock(this);
	fMinWidth = std::max(0.0f, minWidth);
	fMaxWidth = std::max(fMinWidth, maxWidth);
	fMinHeight = std::max(0.0f, minHeight);
	fMaxHeight = std::max(fMinHeight, maxHeight);
	fState->fHost->SetSizeLimits(fMinWidth, fMaxWidth, fMinHeight, fMaxHeight);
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
	LooperLock lock(this);
	fPulseRate = rate > 0 ? rate : 0;
	fNextPulse = 0;
	_ServiceFromOtherThread();
}

// ---- shortcuts ----

void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message)
{
	AddShortcut(key, modifiers, message, nullptr);
}

void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target)
{
	if (message == nullptr)
		return;
	LooperLock lock(this);
	RemoveShortcut(key, modifiers);
	fShortcuts.push_back(
		Shortcut{(uint32)tolower((int)key), modifiers | B_COMMAND_KEY, message, target});
}

void BWindow::RemoveShortcut(uint32 key, uint32 modifiers)
{
	LooperLock lock(this);
	key = (uint32)tolower((int)key);
	modifiers |= B_COMMAND_KEY;
	for (auto it = fShortcuts.begin(); it != fShortcuts.end(); ++it) {
		if (it->key == key && it->modifiers == modifiers) {
			delete it->message;
			fShortcuts.erase(it);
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

bool BWindow::_HandleShortcut(BMessage* message)
{
	uint32 modifiers = (uint32)message->GetInt32("modifiers", 0);
	const char* bytes = message->GetString("bytes", "");
	uint32 key = (unsigned char)bytes[0];
	int32 raw = message->GetInt32("raw_char", 0);
	if ((strlen(bytes) != 1 || key < 0x20) && raw != 0)
		key = (uint32)raw;
	key = (uint32)tolower((int)key);
	const uint32 significant = B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY;
	for (const Shortcut& shortcut : fShortcuts) {
		if (shortcut.key != key || (modifiers & significant) != (shortcut.modifiers & significant))
			continue;
		if ((shortcut.modifiers & B_SHIFT_KEY) && !(modifiers & B_SHIFT_KEY))
			continue;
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
	LooperLock lock(this);
	fLook = look;
	fState->fHost->SetFlags(fLook, fFeel, fFlags);
	_ServiceFromOtherThread();
	return B_OK;
}

status_t BWindow::SetFeel(window_feel feel)
{
	LooperLock lock(this);
	fFeel = feel;
	fState->fHost->SetFlags(fLook, fFeel, fFlags);
	_ServiceFromOtherThread();
	return B_OK;
}

status_t BWindow::SetFlags(uint32 flags)
{
	LooperLock lock(this);
	fFlags = flags;
	fState->fHost->SetFlags(fLook, fFeel, fFlags);
	_ServiceFromOtherThread();
	return B_OK;
}

// ---- drawing ----

void BWindow::UpdateIfNeeded()
{
	LooperLock lock(this);
	_DrawPending();
	fState->fHost->Flush();
}

bool BWindow::NeedsUpdate() const
{
	return !cairo_region_is_empty(fState->fUpdate);
}

void BWindow::Flush() const
{
	fState->fHost->Flush();
}

void BWindow::Sync() const
{
	fState->fHost->Flush();
}

void BWindow::_InvalidateWindowRect(BRect rect)
{
	rect = rect & Bounds();
	if (!rect.IsValid())
		return;
	cairo_rectangle_int_t pixels = PixelRect(rect);
	if (pixels.width <= 0 || pixels.height <= 0)
		return;
	cairo_region_union_rectangle(fState->fUpdate, &pixels);
	_ServiceFromOtherThread();
}

void BWindow::_ShowWindowRect(BRect rect)
{
	rect = rect & Bounds();
	if (!rect.IsValid())
		return;
	cairo_rectangle_int_t pixels = PixelRect(rect);
	cairo_region_union_rectangle(fState->fPresent, &pixels);
	_ServiceFromOtherThread();
}

cairo_surface_t* BWindow::_BackingStore() const
{
	fState->StoreReady();
	return fState->fStore;
}

void BWindow::_DrawView(BView* view, const cairo_region_t* region, BRect parentVisible)
{
	if (view->fShowLevel > 0)
		return;
	BPoint origin = view->_WindowOrigin();
	BRect frame = view->fTopLevel ? Bounds() : view->Bounds().OffsetByCopy(origin);
	BRect visible = frame & parentVisible;
	if (!visible.IsValid())
		return;
	cairo_rectangle_int_t pixels = PixelRect(visible);
	if (pixels.width <= 0 || pixels.height <= 0)
		return;
	cairo_region_t* clip = cairo_region_create_rectangle(&pixels);
	cairo_region_intersect(clip, region);
	if (!cairo_region_is_empty(clip)) {
		cairo_t* cr = cairo_create(fState->fStore);
		int count = cairo_region_num_rectangles(clip);
		for (int i = 0; i < count; i++) {
			cairo_rectangle_int_t rect;
			cairo_region_get_rectangle(clip, i, &rect);
			cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
		}
		cairo_clip(cr);
		if (view->fViewColor != B_TRANSPARENT_COLOR) {
			rgb_color color = view->fViewColor;
			cairo_set_source_rgb(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0);
			cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
			cairo_paint(cr);
			cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
		}
		fState->fDrawCount++;
		if (view->fFlags & B_WILL_DRAW) {
			cairo_rectangle_int_t extents;
			cairo_region_get_extents(clip, &extents);
			BRect update(extents.x - origin.x, extents.y - origin.y,
				extents.x + extents.width - 1 - origin.x,
				extents.y + extents.height - 1 - origin.y);
			view->fCanvas = cr;
			view->fCanvasOrigin = origin;
			BPrivate::ViewHandle drawn(view);
			view->Draw(update);
			if (!drawn) {
				// The view went away while drawing; nothing of it is left to draw.
				cairo_destroy(cr);
				cairo_region_destroy(clip);
				return;
			}
			view->fCanvas = nullptr;
		}
		cairo_destroy(cr);
		// A child's Draw may remove views: the rest are still drawn, the removed ones not.
		BPrivate::WalkViews(view->fChildren,
			[&](BView* child) { _DrawView(child, clip, visible); });
	}
	cairo_region_destroy(clip);
}

void BWindow::_DrawPending()
{
	WindowState& state = *fState;
	state.StoreReady();
	if (!cairo_region_is_empty(state.fUpdate)) {
		// Requests made while drawing go to the next round.
		cairo_region_t* region = state.fUpdate;
		state.fUpdate = cairo_region_create();
		_DrawView(fTopView, region, Bounds());
		cairo_region_union(state.fPresent, region);
		cairo_region_destroy(region);
	}
	if (cairo_region_is_empty(state.fPresent))
		return;
	cairo_surface_flush(state.fStore);
	if (!IsHidden()) {
		state.fHost->Present(state.fPresent, state.fStore);
		state.fPresentCount++;
		_ServiceFromOtherThread();
	}
	cairo_region_destroy(state.fPresent);
	state.fPresent = cairo_region_create();
}

// ---- the loop ----

void BWindow::_ServiceFromOtherThread()
{
	// The window's own thread draws and flushes before it waits; another thread has to wake it.
	if (find_thread(nullptr) != Thread())
		_WakeUp();
}

void BWindow::_BeforeWait()
{
	WindowState& state = *fState;
	if (state.fLost && !state.fLossHandled) {
		// The display is gone: the window is asked to close, as by its close box, and the
		// application to quit; the program then ends the usual way.
		state.fLossHandled = true;
		PostMessage(B_QUIT_REQUESTED);
		if (be_app != nullptr && !sApplicationToldOfLoss.exchange(true))
			be_app_messenger.SendMessage(B_QUIT_REQUESTED);
	}
	_DrawPending();
	state.fHost->Flush();
	// Last, because presenting may wait for the server, and events that arrive meanwhile are
	// read into Xlib's queue: the descriptor would not show them, so the wait would miss them.
	if (state.fHost->ProcessEvents(kEventBatch))
		_WakeUp();
}

bigtime_t BWindow::_NextTimedEvent()
{
	bigtime_t toolTip = fInput->ToolTipDue();
	bigtime_t next = toolTip > 0 ? toolTip : B_INFINITE_TIMEOUT;
	if (fPulseRate <= 0 || fPulseViews <= 0)
		return next;
	if (fNextPulse == 0)
		fNextPulse = system_time() + fPulseRate;
	return std::min(next, fNextPulse);
}

void BWindow::_TimedEvent()
{
	bigtime_t now = system_time();
	fInput->ToolTipTimer(now);
	if (fPulseRate <= 0 || fPulseViews <= 0 || now < fNextPulse)
		return;
	fNextPulse = now + fPulseRate;
	std::vector<BView*> views = _ViewsInOrder();
	std::erase_if(views, [](BView* view) { return !(view->fFlags & B_PULSE_NEEDED); });
	BPrivate::WalkViews(views, [](BView* view) { view->Pulse(); });
}

// ---- private access for tests ----

namespace BPrivate {

rgb_color WindowAccess::ReadPixel(BWindow* window, BPoint where)
{
	window->_DrawPending();
	WindowState& state = *window->fState;
	int x = Round(where.x);
	int y = Round(where.y);
	if (x < 0 || y < 0 || x >= state.fStoreWidth || y >= state.fStoreHeight)
		return make_color(0, 0, 0, 0);
	cairo_surface_flush(state.fStore);
	const unsigned char* data = cairo_image_surface_get_data(state.fStore);
	int stride = cairo_image_surface_get_stride(state.fStore);
	uint32 pixel;
	memcpy(&pixel, data + y * stride + x * 4, sizeof(pixel));
	return make_color((pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff, 255);
}

status_t WindowAccess::WriteSnapshot(BWindow* window, const char* path)
{
	window->_DrawPending();
	cairo_status_t status = cairo_surface_write_to_png(window->fState->fStore, path);
	return status == CAIRO_STATUS_SUCCESS ? B_OK : B_IO_ERROR;
}

unsigned long WindowAccess::NativeWindow(BWindow* window)
{
	return window->fState->fHost->NativeWindow();
}

bool WindowAccess::IsOffscreen()
{
	return BPrivate::IsOffscreen();
}

void WindowAccess::Pulse(BWindow* window)
{
	window->fNextPulse = 0;
	window->_TimedEvent();
}

int64 WindowAccess::DrawCount(BWindow* window)
{
	return window->fState->fDrawCount;
}

void WindowAccess::DisplayEvent(BWindow* window, BMessage* message)
{
	window->fState->HostEvent(message);
}

int64 WindowAccess::PresentCount(BWindow* window)
{
	return window->fState->fPresentCount.load();
}

BMessage WindowAccess::MouseMessage(uint32 what, BPoint where, uint32 buttons, int32 clicks,
	uint32 modifiers)
{
	BMessage message(what);
	message.AddInt64("when", system_time());
	AddPointField(&message, "where", where);
	message.AddInt32("buttons", (int32)buttons);
	message.AddInt32("modifiers", (int32)modifiers);
	if (what == B_MOUSE_DOWN)
		message.AddInt32("clicks", clicks);
	return message;
}

BMessage WindowAccess::KeyMessage(const char* bytes, uint32 modifiers)
{
	BMessage message(B_KEY_DOWN);
	message.AddInt64("when", system_time());
	message.AddInt32("modifiers", (int32)modifiers);
	message.AddInt32("key", 0);
	size_t length = strlen(bytes);
	message.AddInt32("raw_char", length == 1 ? (unsigned char)tolower((unsigned char)bytes[0]) : 0);
	for (size_t i = 0; i < length; i++)
		message.AddInt8("byte", (int8)bytes[i]);
	message.AddString("bytes", bytes);
	return message;
}

} // namespace BPrivate

status_t write_window_snapshot(BWindow* window, const char* path)
{
	return BPrivate::WindowAccess::WriteSnapshot(window, path);
}
