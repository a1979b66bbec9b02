// A rectangle given by its edges, as on the platform: (left, top, right, bottom) with both edges
// inside, so that (0, 0, 9, 9) covers 10 by 10 pixels and Width() is 9.
#pragma once

#include <Point.h>

#include <cmath>

class BRect {
public:
	float left = 0;
	float top = 0;
	float right = -1;
	float bottom = -1;

	// An invalid rectangle, as on the platform.
	constexpr BRect() = default;
	constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
	constexpr BRect(BPoint leftTop, BPoint rightBottom)
		: left(leftTop.x),
		  top(leftTop.y),
		  right(rightBottom.x),
		  bottom(rightBottom.y)
	{
	}

	void Set(float l, float t, float r, float b)
	{
		left = l;
		top = t;
		right = r;
		bottom = b;
	}
	void PrintToStream() const;

	BPoint LeftTop() const { return BPoint(left, top); }
	BPoint RightBottom() const { return BPoint(right, bottom); }
	BPoint LeftBottom() const { return BPoint(left, bottom); }
	BPoint RightTop() const { return BPoint(right, top); }
	void SetLeftTop(BPoint point)
	{
		left = point.x;
		top = point.y;
	}
	void SetRightBottom(BPoint point)
	{
		right = point.x;
		bottom = point.y;
	}

	void InsetBy(float dx, float dy)
	{
		left += dx;
		right -= dx;
		top += dy;
		bottom -= dy;
	}
	void InsetBy(BPoint delta) { InsetBy(delta.x, delta.y); }
	BRect InsetByCopy(float dx, float dy) const
	{
		BRect copy = *this;
		copy.InsetBy(dx, dy);
		return copy;
	}
	void OffsetBy(float dx, float dy)
	{
		left += dx;
		right += dx;
		top += dy;
		bottom += dy;
	}
	void OffsetBy(BPoint delta) { OffsetBy(delta.x, delta.y); }
	BRect OffsetByCopy(float dx, float dy) const
	{
		BRect copy = *this;
		copy.OffsetBy(dx, dy);
		return copy;
	}
	BRect OffsetByCopy(BPoint delta) const { return OffsetByCopy(delta.x, delta.y); }
	void OffsetTo(float x, float y) { OffsetBy(x - left, y - top); }
	void OffsetTo(BPoint point) { OffsetTo(point.x, point.y); }
	BRect OffsetToCopy(float x, float y) const
	{
		BRect copy = *this;
		copy.OffsetTo(x, y);
		return copy;
	}
	BRect OffsetToCopy(BPoint point) const { return OffsetToCopy(point.x, point.y); }

	bool operator==(const BRect& other) const
	{
		return left == other.left && top == other.top && right == other.right
			&& bottom == other.bottom;
	}
	bool operator!=(const BRect& other) const { return !(*this == other); }
	// Intersection; invalid when the rectangles do not meet.
	BRect operator&(const BRect& other) const;
	// The smallest rectangle holding both.
	BRect operator|(const BRect& other) const;

	bool IsValid() const { return left <= right && top <= bottom; }
	float Width() const { return right - left; }
	int32 IntegerWidth() const { return (int32)std::ceil(right - left); }
	float Height() const { return bottom - top; }
	int32 IntegerHeight() const { return (int32)std::ceil(bottom - top); }

	bool Intersects(const BRect& other) const;
	bool Contains(BPoint point) const
	{
		return point.x >= left && point.x <= right && point.y >= top && point.y <= bottom;
	}
	bool Contains(const BRect& other) const
	{
		return other.left >= left && other.right <= right && other.top >= top
			&& other.bottom <= bottom;
	}
};
