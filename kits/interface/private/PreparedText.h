// The faces prepared at start-up: the bold and fixed system faces and the first window's faces
// loaded on threads of their own while the program connects to the display and builds that
// window, gathered in one text context for the thread that draws first.
#pragma once

#include "TextContext.h"

#include <functional>
#include <memory>

namespace BPrivate {

// Returns once `font`'s face, when it is being prepared, is made; at once when it is not.
void WaitForPreparedFace(const BFont& font);

// Runs `use` with the context made ready at start-up while no thread has taken it for drawing:
// a thread that only measures (the application's, building its first window) leaves it to the
// one that draws, which would otherwise load every face again. False when it was taken or never
// started.
bool BorrowPreparedText(const std::function<void(TextContext&)>& use);

// The context made ready at start-up, or null when it was taken or never started.
std::unique_ptr<TextContext> TakePreparedText();

// The context a face asked for ahead of its use was loaded in, once that is done; null when
// there is none (the face was not asked for, is still loading or was collected already).
std::unique_ptr<TextContext> CollectAhead(const FontFace* face);

} // namespace BPrivate
