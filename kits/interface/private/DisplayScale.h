// The desktop's scale: how many pixels of the display a point takes. Everything the kit lays out
// is in points; the backing store, the frames and size limits given to the display, and the
// input coming from it are in pixels, converted here.
#pragma once

#include <Rect.h>

#include <cairo.h>

namespace BPrivate {

// Read once when the display is first used: TOVARIS_SCALE, else GDK_SCALE or QT_SCALE_FACTOR,
// else the X resource Xft.dpi over 96. Rounded to a quarter, never below 1.
float DisplayScale();
// The windows made after this take `scale` (the display backend sets it from its resources;
// tests set their own).
void SetDisplayScale(float scale);
// The rule above over given values: a null, empty or unreadable value does not count, and
// `xftDpi` 0 stands for no resource.
float ScaleFrom(const char* tovaris, const char* gdk, const char* qt, double xftDpi);

// The pixels `points` whole points take: never fewer than one.
int PixelLength(int points, float scale);
// The pixels a frame's width or height takes (the points it spans less one, as on the platform):
// never fewer than one. The backing store and the display's window are both this size.
int FramePixels(float frameLength, float scale);
// A region of whole points as the region of the pixels it covers.
cairo_region_t* PixelRegion(const cairo_region_t* points, float scale);
// The points a rectangle of pixels touches, as whole points.
BRect PixelRectToPoints(int x, int y, int width, int height, float scale);
// A context on a backing store of `scale`, drawing in points.
cairo_t* CreateScaledContext(cairo_surface_t* store, float scale);
// Clips `cr` to the path it holds. Whole points end inside pixels at a fractional scale; without
// antialiasing there, a pixel on such an edge belongs to one side only, not half to both.
void ClipSharply(cairo_t* cr);

} // namespace BPrivate
