#include "HostWindow.h"

#include "TextContext.h"
#include "x11/X11Clipboard.h"
#include "x11/X11Host.h"

#include <AppDefs.h>
#include <Message.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace BPrivate {

namespace {

std::once_flag sModeOnce;
bool sOffscreen = true;

// The system clipboard follows the display. Installed before main: every program with windows
// links this file, and the app kit asks for the backend only at the clipboard's first lock.
[[maybe_unused]] const bool sClipboardHook = (SetClipboardBackendFactory(&CreateDisplayClipboard),
	true);

// Offscreen there is no window manager, so the kit plays its part in one respect: the window
// shown or activated last is the active one, and the one it replaces is told so.
class OffscreenHostWindow : public HostWindow {
public:
	explicit OffscreenHostWindow(HostListener* listener) : fListener(listener) {}

	~OffscreenHostWindow() override
	{
		std::lock_guard<std::mutex> lock(sActiveLock);
		if (sActive == this)
			sActive = nullptr;
	}

	int EventDescriptor() const override { return -1; }
	bool ProcessEvents(int32) override { return false; }
	void Flush() override {}
	void Sync() override {}
	void SetTitle(const char*) override {}
	void SetFrame(BRect) override {}
	void SetSizeLimits(float, float, float, float) override {}
	void SetFlags(int32, int32, uint32) override {}

	void SetVisible(bool visible, bool minimized) override
	{
		if (visible && !minimized)
			Activate();
		else
			_Deactivate();
	}

	void SetMinimized(bool minimized) override
	{
		if (minimized)
			_Deactivate();
		else
			Activate();
	}

	void Activate() override
	{
		std::lock_guard<std::mutex> lock(sActiveLock);
		if (sActive == this)
			return;
		if (sActive != nullptr)
			sActive->_Tell(false);
		sActive = this;
		_Tell(true);
	}

	void Present(const cairo_region_t*, cairo_surface_t*) override {}
	bool IsLost() const override { return false; }
	unsigned long NativeWindow() const override { return 0; }

private:
	void _Deactivate()
	{
		std::lock_guard<std::mutex> lock(sActiveLock);
		if (sActive != this)
			return;
		sActive = nullptr;
		_Tell(false);
	}

	void _Tell(bool active)
	{
		BMessage message(B_WINDOW_ACTIVATED);
		message.AddBool("active", active);
		fListener->HostEvent(&message);
	}

	HostListener* fListener;
	static std::mutex sActiveLock;
	static OffscreenHostWindow* sActive;
};

std::mutex OffscreenHostWindow::sActiveLock;
OffscreenHostWindow* OffscreenHostWindow::sActive = nullptr;

} // namespace

bool IsOffscreen()
{
	std::call_once(sModeOnce, [] {
		const char* display = getenv("DISPLAY");
		sOffscreen = display == nullptr || display[0] == '\0';
		BPrivate::StartFonts();
		if (!sOffscreen)
			X11StartOrExit();
	});
	return sOffscreen;
}

BRect MainScreenFrame()
{
	if (IsOffscreen())
		return BRect(0, 0, 1023, 767);
	return X11ScreenFrame();
}

std::unique_ptr<HostWindow> CreateOffscreenHostWindow(HostListener* listener,
	const HostWindowSetup&)
{
	return std::make_unique<OffscreenHostWindow>(listener);
}

std::unique_ptr<HostWindow> CreateHostWindow(HostListener* listener, const HostWindowSetup& setup)
{
	if (IsOffscreen())
		return CreateOffscreenHostWindow(listener, setup);
	std::unique_ptr<HostWindow> host = CreateX11HostWindow(listener, setup);
	if (host != nullptr)
		return host;
	// The server went away since start-up: the window lives on offscreen and is told so.
	host = CreateOffscreenHostWindow(listener, setup);
	listener->HostLost();
	return host;
}

status_t AddPointField(BMessage* message, const char* name, BPoint point)
{
	return message->AddData(name, B_POINT_TYPE, &point, sizeof(point));
}

status_t FindPointField(const BMessage* message, const char* name, BPoint* point)
{
	const void* data = nullptr;
	ssize_t size = 0;
	status_t status = message->FindData(name, B_POINT_TYPE, &data, &size);
	if (status != B_OK)
		return status;
	if (size != (ssize_t)sizeof(BPoint))
		return B_BAD_DATA;
	memcpy(point, data, sizeof(BPoint));
	return B_OK;
}

} // namespace BPrivate
