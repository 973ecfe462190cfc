// The picture that closes a successful run.
#pragma once

#include "console/console.h"

namespace quorl {

/// The 4000-byte title picture.
const ScreenCells& titlePicture();

/// Paints the picture, puts the cursor at column 50, row 18 and pauses 3 s.
void showTitleScreen(Console& console);

/// Whether showTitleScreen has begun in this process: the run succeeded,
/// its bulletins are in place. Safe to call from a signal handler.
bool titleScreenBegun() noexcept;

}  // namespace quorl
