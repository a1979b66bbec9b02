#include "Compositor.h"

#include "DisplayScale.h"
#include "Pixels.h"
#include "View.h"
#include "ViewHandle.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace BPrivate {

namespace {

// A new large buffer's pages are only made as they are first written to, which for a whole
// window takes about as long as drawing it: above this size the first store is cleared aside.
constexpr size_t kClearAsideBytes = 256 * 1024;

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
	Store();
	if (fStore != nullptr)
		cairo_surface_destroy(fStore);
	cairo_region_destroy(fUpdate);
	cairo_region_destroy(fPresent);
}

void Compositor::AllocateStore(float frameWidth, float frameHeight)
{
	Store();
	int width = FramePixels(frameWidth, fScale);
	int height = FramePixels(frameHeight, fScale);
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

cairo_surface_t* Compositor::Store()
{
	if (fClearing.joinable())
		fClearing.join();
	return fStore;
}

// The first store is cleared (and so made) on a thread of its own, while the window is still
// being built and its fonts loaded.
bool Compositor::_ClearAside(int width, int height)
{
	int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
	size_t size = (size_t)stride * height;
	if (stride <= 0 || size < kClearAsideBytes)
		return false;
	unsigned char* data = (unsigned char*)malloc(size);
	if (data == nullptr)
		return false;
	cairo_surface_t* store = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_RGB24, width,
		height, stride);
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

bool Compositor::DrawPending(BView* top, BRect bounds, bool hidden, HostWindow* host)
{
	Store();
	if (!cairo_region_is_empty(fUpdate)) {
		// Requests made while drawing go to the next round.
		cairo_region_t* region = fUpdate;
		fUpdate = cairo_region_create();
		_DrawView(top, region, bounds, bounds);
		cairo_region_union(fPresent, region);
		cairo_region_destroy(region);
	}
	if (cairo_region_is_empty(fPresent))
		return false;
	cairo_surface_flush(fStore);
	bool shown = false;
	if (!hidden) {
		cairo_region_t* pixels = PixelRegion(fPresent, fScale);
		host->Present(pixels, fStore);
		cairo_region_destroy(pixels);
		fPresentCount++;
		shown = true;
	}
	cairo_region_destroy(fPresent);
	fPresent = cairo_region_create();
	return shown;
}

void Compositor::_DrawView(BView* view, const cairo_region_t* region, BRect parentVisible,
	BRect bounds)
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
		cairo_t* cr = CreateScaledContext(fStore, fScale);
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
		WalkViews(view->fChildren, [&](BView* child) { _DrawView(child, clip, visible, bounds); });
	}
	cairo_region_destroy(clip);
}

rgb_color Compositor::ReadDevicePixel(int x, int y)
{
	Store();
	if (x < 0 || y < 0 || x >= fStoreWidth || y >= fStoreHeight)
		return make_color(0, 0, 0, 0);
	cairo_surface_flush(fStore);
	const unsigned char* data = cairo_image_surface_get_data(fStore);
	int stride = cairo_image_surface_get_stride(fStore);
	uint32 pixel;
	memcpy(&pixel, data + y * stride + x * 4, sizeof(pixel));
	return make_color((pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff, 255);
}

status_t Compositor::WriteSnapshot(const char* path)
{
	cairo_status_t status = cairo_surface_write_to_png(Store(), path);
	return status == CAIRO_STATUS_SUCCESS ? B_OK : B_IO_ERROR;
}

} // namespace BPrivate
