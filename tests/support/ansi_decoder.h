// Draws ANSI bytes onto a cell grid the way ANSI.SYS and BBS terminals do.
// Written from the terminal's behaviour, independently of the bulletin
// writers, so a writer's bytes can be checked by what they draw.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/cell_grid.h"

namespace quorl::testing {

struct AnsiScreen {
  CellGrid grid;
  /// Sequences or bytes the decoder does not know; empty for a clean file.
  std::vector<std::string> unknown;
  /// The bytes asked for line wrap (ESC[?7h); the grid always wraps, as
  /// ANSI.SYS does by default.
  bool askedForWrap = false;
  int savedRow = 0;  ///< 0 until ESC[s saves a position
  int savedColumn = 0;
};

/// Understands CR, LF, ESC[ row;col H (missing or 0 parameters are 1),
/// ESC[n C (stops at column 80), ESC[2J (clears in the current attribute
/// and homes), ESC[s, ESC[?7h, and ESC[...m with 0, 1, 30-37, 40-47; bold
/// is the bright foreground (attribute bit 3). Every other byte, 0x01
/// included, is a glyph.
AnsiScreen decodeAnsi(std::string_view bytes);

}  // namespace quorl::testing
