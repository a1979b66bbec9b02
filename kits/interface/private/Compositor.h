// A window's drawing: its backing store, the damage still to be drawn and to be shown, and the
// walk over its views that draws them. The window owns one and calls it on its own thread or with
// itself locked; what is drawn goes to the display through the window's host.
#pragma once

#include "HostWindow.h"

#include <GraphicsDefs.h>
#include <Rect.h>

#include <cairo.h>

#include <atomic>
#include <thread>

class BView;

namespace BPrivate {

class Compositor {
public:
	// `scale`: pixels of the store per point, fixed for the window's life.
	explicit Compositor(float scale);
	~Compositor();

	float Scale() const { return fScale; }
	// A store of the window's size (points, as its frame gives them); what the old one showed is
	// kept until the new parts are drawn.
	void AllocateStore(float width, float height);
	// The store once it is cleared; before anything else touches it.
	cairo_surface_t* Store();

	// Window coordinates, clipped to `bounds` by the caller: to be drawn, or only shown again.
	void Invalidate(BRect rect);
	void Show(BRect rect);
	bool NeedsUpdate() const;

	// Draws what is damaged, from `top` down, and shows it through `host` unless `hidden`.
	// True when anything was shown.
	bool DrawPending(BView* top, BRect bounds, bool hidden, HostWindow* host);

	// For the kit's tests and tools.
	rgb_color ReadDevicePixel(int x, int y);
	status_t WriteSnapshot(const char* path);
	int64 DrawCount() const { return fDrawCount; }
	int64 PresentCount() const { return fPresentCount.load(); }

private:
	Compositor(const Compositor&) = delete;
	Compositor& operator=(const Compositor&) = delete;

	void _DrawView(BView* view, const cairo_region_t* region, BRect parentVisible, BRect bounds);
	bool _ClearAside(int width, int height);

	float fScale;
	cairo_surface_t* fStore = nullptr;
	int fStoreWidth = 0;
	int fStoreHeight = 0;
	std::thread fClearing;
	// In whole points of the window.
	cairo_region_t* fUpdate;
	cairo_region_t* fPresent;
	int64 fDrawCount = 0;
	std::atomic<int64> fPresentCount{0};
};

} // namespace BPrivate
