#include "Rect.h"

#include <algorithm>
#include <cstdio>

BRect BRect::operator&(const BRect& other) const
{
	return BRect(std::max(left, other.left), std::max(top, other.top), std::min(right, other.right),
		std::min(bottom, other.bottom));
}

BRect BRect::operator|(const BRect& other) const
{
	return BRect(std::min(left, other.left), std::min(top, other.top), std::max(right, other.right),
		std::max(bottom, other.bottom));
}

bool BRect::Intersects(const BRect& other) const
{
	if (!IsValid() || !other.IsValid())
		return false;
	return left <= other.right && other.left <= right && top <= other.bottom && other.top <= bottom;
}

void BRect::PrintToStream() const
{
	printf("BRect(l:%.1f, t:%.1f, r:%.1f, b:%.1f)\n", left, top, right, bottom);
}
