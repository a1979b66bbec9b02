#include "Compositor.h"

#include "DisplayScale.h"
#include "Pixels.h"
#include "View.h"
#include "ViewHandle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <system_error>

namespace BPrivate {

namespace {

// Images at least this large are mapped from the system and unmapped in the end, so that their
// pages leave the process at once instead of staying with malloc.
constexpr size_t kMappedBytes = 128 * 1024;
// From this size on the first round's memory is made on a thread of its own.
constexpr size_t kMadeAsideBytes = 256 * 1024;

size_t ImageBytes(int width, int height)
{
	int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
	return stride > 0 && height > 0 ? (size_t)stride * height : 0;
}

bool Contains(const cairo_rectangle_int_t& outer, const cairo_rectangle_int_t& inner)
{
	return inner.x >= outer.x && inner.y >= outer.y
		&& inner.x + inner.width <= outer.x + outer.width
		&& inner.y + inner.height <= outer.y + outer.height;
}

// The whole points a rectangle covers, as a cairo rectangle: both edges inside, as on the platform.
cairo_rectangle_int_t RectToCairoPoints(BRect rect)
{
	int left = Round(rect.left);
	int top = Round(rect.top);
	int right = Round(rect.right) + 1;
	int bottom = Round(rect.bottom) + 1;
	return cairo_rectangle_int_t{left, top, std::max(0, right - left), std::max(0, bottom - top)};
}

} // namespace

Compositor::Compositor(float scale)
	: fScale(scale),
	  fUpdate(cairo_region_create()),
	  fPresent(cairo_region_create())
{
}

Compositor::~Compositor()
{
	// The host is gone by now: what was drawn outside the rounds goes nowhere.
	if (fCanvas != nullptr)
		cairo_surface_destroy(fCanvas);
	if (fStore != nullptr)
		cairo_surface_destroy(fStore);
	ReleaseSpare();
	cairo_region_destroy(fUpdate);
	cairo_region_destroy(fPresent);
}

struct Compositor::Mapping {
	Compositor* owner;
	void* data;
	size_t size;
};

cairo_surface_t* Compositor::_CreateImage(const cairo_rectangle_int_t& area, bool whole)
{
	cairo_surface_t* image = nullptr;
	size_t size = ImageBytes(area.width, area.height);
	// The memory may be larger than the image: it is given back whole.
	size_t mapped = size;
	void* data = size >= kMappedBytes ? _TakeMemory(&mapped, whole) : nullptr;
	if (data != nullptr) {
		static cairo_user_data_key_t sMappingKey;
		Mapping* mapping = new (std::nothrow) Mapping{this, data, mapped};
		image = cairo_image_surface_create_for_data((unsigned char*)data, CAIRO_FORMAT_RGB24,
			area.width, area.height, (int)(size / area.height));
		if (mapping == nullptr || cairo_surface_status(image) != CAIRO_STATUS_SUCCESS
			|| cairo_surface_set_user_data(image, &sMappingKey, mapping, &Compositor::_GiveBack)
				!= CAIRO_STATUS_SUCCESS) {
			cairo_surface_destroy(image);
			munmap(data, mapped);
			delete mapping;
			image = nullptr;
		}
	}
	if (image == nullptr)
		image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, area.width, area.height);
	cairo_surface_set_device_offset(image, -area.x, -area.y);
	return image;
}

void* Compositor::_TakeMemory(size_t* size, bool whole)
{
	if (fMaking.joinable())
		fMaking.join();
	if (fSpare != nullptr && fSpareSize >= *size) {
		void* data = fSpare;
		*size = fSpareSize;
		fSpare = nullptr;
		fSpareSize = 0;
		return data;
	}
	ReleaseSpare();
	// Pages made in one go cost less than page by page as they are first written.
	int flags = MAP_PRIVATE | MAP_ANONYMOUS | (whole ? MAP_POPULATE : 0);
	void* data = mmap(nullptr, *size, PROT_READ | PROT_WRITE, flags, -1, 0);
	return data != MAP_FAILED ? data : nullptr;
}

void Compositor::_GiveBack(void* closure)
{
	Mapping* mapping = static_cast<Mapping*>(closure);
	Compositor* owner = mapping->owner;
	if (owner->fSpare == nullptr || owner->fSpareSize < mapping->size) {
		owner->ReleaseSpare();
		owner->fSpare = mapping->data;
		owner->fSpareSize = mapping->size;
	} else {
		munmap(mapping->data, mapping->size);
	}
	delete mapping;
}

void Compositor::ReleaseSpare()
{
	if (fMaking.joinable())
		fMaking.join();
	if (fSpare != nullptr)
		munmap(fSpare, fSpareSize);
	fSpare = nullptr;
	fSpareSize = 0;
}

void Compositor::SetHost(HostWindow* host)
{
	fHost = host;
	if (!_HostKeepsPixels())
		return;
	fHost->ResizePixels(fStoreWidth, fStoreHeight);
	// The pages of a new mapping are made as they are first written to, which for the first
	// round of a large window takes about as long as drawing it: they are made aside, while the
	// window is still being built and its fonts loaded.
	size_t size = ImageBytes(fStoreWidth, fStoreHeight);
	if (size >= kMadeAsideBytes && fSpare == nullptr) {
		void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1,
			0);
		if (data != MAP_FAILED) {
			fSpare = data;
			fSpareSize = size;
			try {
				fMaking = std::thread([data, size] { memset(data, 0, size); });
			} catch (const std::system_error&) {
			}
		}
	}
	if (fStore != nullptr) {
		cairo_rectangle_int_t all = {0, 0, fStoreWidth, fStoreHeight};
		cairo_region_t* region = cairo_region_create_rectangle(&all);
		cairo_surface_flush(fStore);
		fHost->StorePixels(region, fStore, 0, 0);
		cairo_region_destroy(region);
		cairo_surface_destroy(fStore);
		fStore = nullptr;
	}
}

void Compositor::AllocateStore(float frameWidth, float frameHeight)
{
	int width = FramePixels(frameWidth, fScale);
	int height = FramePixels(frameHeight, fScale);
	if (width == fStoreWidth && height == fStoreHeight)
		return;
	fStoreWidth = width;
	fStoreHeight = height;
	if (_HostKeepsPixels()) {
		_StoreCanvas();
		fHost->ResizePixels(width, height);
		return;
	}
	if (fStore == nullptr)
		return;
	cairo_surface_t* store = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
	// Keep what was there until the new parts are drawn.
	cairo_t* cr = cairo_create(store);
	cairo_set_source_surface(cr, fStore, 0, 0);
	cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
	cairo_paint(cr);
	cairo_destroy(cr);
	cairo_surface_destroy(fStore);
	fStore = store;
}

cairo_surface_t* Compositor::_Store()
{
	if (fStore == nullptr)
		fStore = cairo_image_surface_create(CAIRO_FORMAT_RGB24, fStoreWidth, fStoreHeight);
	return fStore;
}

cairo_region_t* Compositor::_StorePixels(const cairo_region_t* points) const
{
	cairo_region_t* pixels = PixelRegion(points, fScale);
	cairo_rectangle_int_t store = {0, 0, fStoreWidth, fStoreHeight};
	cairo_region_intersect_rectangle(pixels, &store);
	return pixels;
}

cairo_surface_t* Compositor::Canvas(BRect area)
{
	if (!_HostKeepsPixels())
		return _Store();
	cairo_rectangle_int_t points = RectToCairoPoints(area);
	cairo_region_t* region = cairo_region_create_rectangle(&points);
	cairo_region_t* pixels = _StorePixels(region);
	cairo_region_destroy(region);
	cairo_rectangle_int_t extents;
	cairo_region_get_extents(pixels, &extents);
	cairo_surface_t* canvas = nullptr;
	if (cairo_region_is_empty(pixels))
		canvas = nullptr;
	else if (fRound != nullptr && Contains(fRoundArea, extents))
		canvas = fRound;
	else if (fCanvas != nullptr && Contains(fCanvasArea, extents))
		canvas = fCanvas;
	else {
		_StoreCanvas();
		fCanvas = _CreateImage(extents, true);
		fCanvasArea = extents;
		fHost->ReadPixels(pixels, fCanvas, extents.x, extents.y);
		canvas = fCanvas;
	}
	cairo_region_destroy(pixels);
	return canvas;
}

void Compositor::_StoreCanvas()
{
	if (fCanvas == nullptr)
		return;
	cairo_surface_flush(fCanvas);
	cairo_region_t* region = cairo_region_create_rectangle(&fCanvasArea);
	fHost->StorePixels(region, fCanvas, fCanvasArea.x, fCanvasArea.y);
	cairo_region_destroy(region);
	cairo_surface_destroy(fCanvas);
	fCanvas = nullptr;
}

void Compositor::Invalidate(BRect rect)
{
	cairo_rectangle_int_t points = RectToCairoPoints(rect);
	if (points.width <= 0 || points.height <= 0)
		return;
	cairo_region_union_rectangle(fUpdate, &points);
}

void Compositor::Show(BRect rect)
{
	cairo_rectangle_int_t points = RectToCairoPoints(rect);
	cairo_region_union_rectangle(fPresent, &points);
}

bool Compositor::NeedsUpdate() const
{
	return !cairo_region_is_empty(fUpdate);
}

bool Compositor::DrawPending(BView* top, BRect bounds, bool hidden, bool evenHidden)
{
	// What was drawn outside the rounds comes first: a round draws over it.
	_StoreCanvas();
	bool wait = hidden && !evenHidden && _HostKeepsPixels();
	if (!wait && !cairo_region_is_empty(fUpdate)) {
		// Requests made while drawing go to the next round.
		cairo_region_t* region = fUpdate;
		fUpdate = cairo_region_create();
		_DrawRound(top, region, bounds);
		cairo_region_union(fPresent, region);
		cairo_region_destroy(region);
	}
	if (cairo_region_is_empty(fPresent))
		return false;
	cairo_surface_t* store = _HostKeepsPixels() ? nullptr : _Store();
	if (store != nullptr)
		cairo_surface_flush(store);
	bool shown = false;
	if (!hidden && fHost != nullptr) {
		cairo_region_t* pixels = PixelRegion(fPresent, fScale);
		fHost->Present(pixels, store);
		cairo_region_destroy(pixels);
		fPresentCount++;
		shown = true;
	}
	cairo_region_destroy(fPresent);
	fPresent = cairo_region_create();
	return shown;
}

void Compositor::_DrawRound(BView* top, const cairo_region_t* region, BRect bounds)
{
	if (!_HostKeepsPixels()) {
		_DrawView(top, region, bounds, bounds, _Store());
		return;
	}
	cairo_region_t* pixels = _StorePixels(region);
	cairo_rectangle_int_t extents;
	cairo_region_get_extents(pixels, &extents);
	// At a whole scale the top view's colour covers every pixel of the round; otherwise some
	// keep what they showed.
	bool covered = fScale == std::floor(fScale) && top->fViewColor != B_TRANSPARENT_COLOR
		&& top->fShowLevel <= 0;
	fRound = _CreateImage(extents, covered && cairo_region_num_rectangles(pixels) == 1);
	fRoundArea = extents;
	if (!covered)
		fHost->ReadPixels(pixels, fRound, extents.x, extents.y);
	_DrawView(top, region, bounds, bounds, fRound);
	cairo_surface_flush(fRound);
	fHost->StorePixels(pixels, fRound, extents.x, extents.y);
	cairo_surface_destroy(fRound);
	fRound = nullptr;
	cairo_region_destroy(pixels);
}

void Compositor::_DrawView(BView* view, const cairo_region_t* region, BRect parentVisible,
	BRect bounds, cairo_surface_t* target)
{
	if (view->fShowLevel > 0)
		return;
	BPoint origin = view->_WindowOrigin();
	BRect frame = view->fTopLevel ? bounds : view->Bounds().OffsetByCopy(origin);
	BRect visible = frame & parentVisible;
	if (!visible.IsValid())
		return;
	cairo_rectangle_int_t points = RectToCairoPoints(visible);
	if (points.width <= 0 || points.height <= 0)
		return;
	cairo_region_t* clip = cairo_region_create_rectangle(&points);
	cairo_region_intersect(clip, region);
	if (!cairo_region_is_empty(clip)) {
		cairo_t* cr = CreateScaledContext(target, fScale);
		int count = cairo_region_num_rectangles(clip);
		for (int i = 0; i < count; i++) {
			cairo_rectangle_int_t rect;
			cairo_region_get_rectangle(clip, i, &rect);
			cairo_rectangle(cr, rect.x, rect.y, rect.width, rect.height);
		}
		ClipSharply(cr);
		if (view->fViewColor != B_TRANSPARENT_COLOR) {
			rgb_color color = view->fViewColor;
			cairo_set_source_rgb(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0);
			cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
			cairo_paint(cr);
			cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
		}
		fDrawCount++;
		if (view->fFlags & B_WILL_DRAW) {
			cairo_rectangle_int_t extents;
			cairo_region_get_extents(clip, &extents);
			BRect update(extents.x - origin.x, extents.y - origin.y,
				extents.x + extents.width - 1 - origin.x,
				extents.y + extents.height - 1 - origin.y);
			view->fCanvas = cr;
			view->fCanvasOrigin = origin;
			ViewHandle drawn(view);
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
		WalkViews(view->fChildren,
			[&](BView* child) { _DrawView(child, clip, visible, bounds, target); });
	}
	cairo_region_destroy(clip);
}

cairo_surface_t* Compositor::_ReadImage(const cairo_rectangle_int_t& area)
{
	cairo_surface_t* image = _CreateImage(area, true);
	if (_HostKeepsPixels()) {
		_StoreCanvas();
		cairo_region_t* region = cairo_region_create_rectangle(&area);
		fHost->ReadPixels(region, image, area.x, area.y);
		cairo_region_destroy(region);
	} else {
		cairo_t* cr = cairo_create(image);
		cairo_set_source_surface(cr, _Store(), 0, 0);
		cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
		cairo_paint(cr);
		cairo_destroy(cr);
	}
	cairo_surface_flush(image);
	return image;
}

rgb_color Compositor::ReadDevicePixel(int x, int y)
{
	if (x < 0 || y < 0 || x >= fStoreWidth || y >= fStoreHeight)
		return make_color(0, 0, 0, 0);
	cairo_surface_t* image = _ReadImage(cairo_rectangle_int_t{x, y, 1, 1});
	const unsigned char* data = cairo_image_surface_get_data(image);
	uint32 pixel = 0;
	if (data != nullptr)
		memcpy(&pixel, data, sizeof(pixel));
	cairo_surface_destroy(image);
	return make_color((pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff, 255);
}

status_t Compositor::WriteSnapshot(const char* path)
{
	cairo_surface_t* image = _HostKeepsPixels()
		? _ReadImage(cairo_rectangle_int_t{0, 0, fStoreWidth, fStoreHeight})
		: cairo_surface_reference(_Store());
	cairo_surface_flush(image);
	cairo_status_t status = cairo_surface_write_to_png(image, path);
	cairo_surface_destroy(image);
	return status == CAIRO_STATUS_SUCCESS ? B_OK : B_IO_ERROR;
}

} // namespace BPrivate
