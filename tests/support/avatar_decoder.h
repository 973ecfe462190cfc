// Draws Avatar level 0 bytes onto a cell grid, written from the Avatar/0
// codes themselves, independently of the bulletin writer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/cell_grid.h"

namespace quorl::testing {

struct AvatarScreen {
  CellGrid grid;
  /// Codes the decoder does not know, or a code cut short by the end.
  std::vector<std::string> unknown;
};

/// Understands 0x0C (clear in the current attribute, home), 0x16 0x01 a
/// (attribute a), 0x19 c n (c drawn n times; c and n are never codes), CR
/// and LF; the line wraps at the right edge. Every other byte, 0x01
/// included, is a glyph.
AvatarScreen decodeAvatar(std::string_view bytes);

}  // namespace quorl::testing
