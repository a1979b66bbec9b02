// The faces prepared at start-up: the bold and fixed system faces and the first window's faces
// loaded on threads of their own while the program connects to the display and builds that
// window.
#pragma once

#include "TextContext.h"

#include <memory>

namespace BPrivate {

// Returns once `font`'s face, when it is being prepared, is made; at once when it is not.
void WaitForPreparedFace(const BFont& font);

// Faces asked for from now on are not loaded ahead: the calling thread draws text.
void StopPreparing();

// The context a face asked for ahead of its use was loaded in, once that is done; null when
// there is none (the face was not asked for, is still loading or was collected already).
std::unique_ptr<TextContext> CollectAhead(const FontFace* face);

} // namespace BPrivate
