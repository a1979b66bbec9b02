// Coordinates to whole pixels, one rule for the whole kit: halves round up, so that what is
// drawn, clipped, shown and asked of the display covers the same pixels.
#pragma once

#include <cmath>

namespace BPrivate {

inline int Round(float value)
{
	return (int)std::floor(value + 0.5f);
}

} // namespace BPrivate
