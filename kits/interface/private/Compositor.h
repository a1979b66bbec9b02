// A window's drawing: its backing store, the damage still to be drawn and to be shown, and the
// walk over its views that draws them. The window owns one and calls it on its own thread or with
// itself locked; what is drawn goes to the display through the window's host.
//
// A host that keeps the window's pixels itself (an X server) holds the only store: each round is
// drawn into an image of just its damage, handed over and let go, so that a window shown for
// hours costs its process no more than the image of its latest change.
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
	// The host the pixels go to, as soon as the window has one; it outlives every later call
	// but the destructor.
	void SetHost(HostWindow* host);
	// A store of the window's size (points, as its frame gives them); what the old one showed is
	// kept until the new parts are drawn.
	void AllocateStore(float width, float height);
	// Where drawing outside a round goes for `area` (window points): the store, or an image of
	// that part holding what the window shows there, given to the host at the next round.
	cairo_surface_t* Canvas(BRect area);

	// Window coordinates, clipped to `bounds` by the caller: to be drawn, or only shown again.
	void Invalidate(BRect rect);
	void Show(BRect rect);
	bool NeedsUpdate() const;

	// Draws what is damaged, from `top` down, and shows it through the host unless `hidden`.
	// True when anything was shown. For a host that keeps the pixels a hidden window's damage
	// waits until it is shown, unless `evenHidden`: a window that is never seen costs the
	// display nothing.
	bool DrawPending(BView* top, BRect bounds, bool hidden, bool evenHidden = false);

	// For the kit's tests and tools.
	rgb_color ReadDevicePixel(int x, int y);
	status_t WriteSnapshot(const char* path);
	int64 DrawCount() const { return fDrawCount; }
	int64 PresentCount() const { return fPresentCount.load(); }

	// The memory of the last large image let go is kept for the next, so that a burst of rounds
	// makes its pages once; the window lets it go once the burst is over.
	bool HoldsSpare() const { return fSpare != nullptr; }
	void ReleaseSpare();

private:
	Compositor(const Compositor&) = delete;
	Compositor& operator=(const Compositor&) = delete;

	// The store of a host that keeps no pixels, made at first use.
	cairo_surface_t* _Store();
	bool _HostKeepsPixels() const { return fHost != nullptr && fHost->KeepsPixels(); }
	// The pixels of window points, within the store.
	cairo_region_t* _StorePixels(const cairo_region_t* points) const;
	void _DrawRound(BView* top, const cairo_region_t* region, BRect bounds);
	void _DrawView(BView* view, const cairo_region_t* region, BRect parentVisible, BRect bounds,
		cairo_surface_t* target);
	// An image of the store's pixels in `area`, drawn to in the store's coordinates; what it
	// holds at first is left over. A large one's memory comes from the spare. `whole`: every
	// pixel will be written.
	cairo_surface_t* _CreateImage(const cairo_rectangle_int_t& area, bool whole);
	// At least `size` bytes; `size` is set to what they are.
	void* _TakeMemory(size_t* size, bool whole);
	struct Mapping;
	static void _GiveBack(void* mapping);
	// Gives the host what was drawn outside the rounds.
	void _StoreCanvas();
	// A new image of the store's pixels in `area`.
	cairo_surface_t* _ReadImage(const cairo_rectangle_int_t& area);

	float fScale;
	HostWindow* fHost = nullptr;
	cairo_surface_t* fStore = nullptr;
	int fStoreWidth = 0;
	int fStoreHeight = 0;
	// While a round is drawn for a host that keeps the pixels: its image and where it lies.
	cairo_surface_t* fRound = nullptr;
	cairo_rectangle_int_t fRoundArea = {};
	// Drawn outside the rounds, not yet given to the host.
	cairo_surface_t* fCanvas = nullptr;
	cairo_rectangle_int_t fCanvasArea = {};
	void* fSpare = nullptr;
	size_t fSpareSize = 0;
	// Makes the pages of the first spare.
	std::thread fMaking;
	// In whole points of the window.
	cairo_region_t* fUpdate;
	cairo_region_t* fPresent;
	int64 fDrawCount = 0;
	std::atomic<int64> fPresentCount{0};
};

} // namespace BPrivate
