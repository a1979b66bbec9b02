// The faces prepared at start-up: the bold and fixed system faces and the first window's faces,
// loaded on one thread while the program connects to the display and builds that window.
#pragma once

#include "TextContext.h"

namespace BPrivate {

// Returns once `font`'s face, when it is being prepared, is made; at once when it is not.
void WaitForPreparedFace(const BFont& font);

// Faces asked for from now on are not loaded ahead: the calling thread draws text.
void StopPreparing();

} // namespace BPrivate
