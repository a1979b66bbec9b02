#include "DisplayScale.h"

#include "HostWindow.h"
#include "Pixels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

namespace BPrivate {

namespace {

std::atomic<float> sScale{0};

// A scale beyond this is no desktop's; the backing store would only grow without bound.
constexpr float kLargestScale = 8;

bool Parse(const char* text, double* value)
{
	if (text == nullptr || text[0] == '\0')
		return false;
	char* end = nullptr;
	double parsed = strtod(text, &end);
	if (end == text || *end != '\0' || !std::isfinite(parsed) || parsed <= 0)
		return false;
	*value = parsed;
	return true;
}

float Quartered(double scale)
{
	double quarters = std::round(scale * 4) / 4;
	return (float)std::clamp(quarters, 1.0, (double)kLargestScale);
}

} // namespace

float ScaleFrom(const char* tovaris, const char* gdk, const char* qt, double xftDpi)
{
	double value = 0;
	if (Parse(tovaris, &value) || Parse(gdk, &value) || Parse(qt, &value))
		return Quartered(value);
	return xftDpi > 0 ? Quartered(xftDpi / 96) : 1;
}

float DisplayScale()
{
	// The backend's start is where the resources are read.
	IsOffscreen();
	float scale = sScale.load();
	if (scale > 0)
		return scale;
	scale = ScaleFrom(getenv("TOVARIS_SCALE"), getenv("GDK_SCALE"), getenv("QT_SCALE_FACTOR"), 0);
	float expected = 0;
	sScale.compare_exchange_strong(expected, scale);
	return sScale.load();
}

void SetDisplayScale(float scale)
{
	sScale = scale > 0 ? std::min(scale, kLargestScale) : 1;
}

int PixelLength(int points, float scale)
{
	return std::max(1, (int)std::ceil(points * (double)scale - 1e-6));
}

int FramePixels(float frameLength, float scale)
{
	return PixelLength(std::max(1, Round(frameLength) + 1), scale);
}

cairo_region_t* PixelRegion(const cairo_region_t* points, float scale)
{
	if (scale == 1)
		return cairo_region_copy(points);
	cairo_region_t* pixels = cairo_region_create();
	int count = cairo_region_num_rectangles(points);
	for (int i = 0; i < count; i++) {
		cairo_rectangle_int_t rect;
		cairo_region_get_rectangle(points, i, &rect);
		int left = (int)std::floor(rect.x * (double)scale);
		int top = (int)std::floor(rect.y * (double)scale);
		int right = (int)std::ceil((rect.x + rect.width) * (double)scale - 1e-6);
		int bottom = (int)std::ceil((rect.y + rect.height) * (double)scale - 1e-6);
		cairo_rectangle_int_t scaled = {left, top, right - left, bottom - top};
		cairo_region_union_rectangle(pixels, &scaled);
	}
	return pixels;
}

BRect PixelRectToPoints(int x, int y, int width, int height, float scale)
{
	return BRect(std::floor(x / scale), std::floor(y / scale),
		std::ceil((x + width) / scale - 1e-6) - 1, std::ceil((y + height) / scale - 1e-6) - 1);
}

cairo_t* CreateScaledContext(cairo_surface_t* store, float scale)
{
	cairo_t* cr = cairo_create(store);
	if (scale != 1)
		cairo_scale(cr, scale, scale);
	return cr;
}

void ClipSharply(cairo_t* cr)
{
	cairo_antialias_t antialias = cairo_get_antialias(cr);
	cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
	cairo_clip(cr);
	cairo_set_antialias(cr, antialias);
}

} // namespace BPrivate
