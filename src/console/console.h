// The colour text console the run-control code draws on: 80 x 25 cells of
// a CP437 character and a PC attribute byte.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace quorl {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr std::size_t kCellBytes = 2 * kScreenColumns * kScreenRows;

/// 2000 (character, attribute) pairs, row-major from the top-left corner.
using ScreenCells = std::array<unsigned char, kCellBytes>;

/// Colours are the 16 PC colours; an attribute has the foreground in bits
/// 0-3, the background in bits 4-6 and blink in bit 7. Failures throw
/// IoFailure.
class Console {
 public:
  virtual ~Console() = default;
  /// New attribute = old attribute AND 0x70, OR colour.
  virtual void setTextColour(int colour) = 0;
  /// Spaces in the current attribute everywhere; cursor to column 1, row 1.
  virtual void clearScreen() = 0;
  /// Columns 1-80, rows 1-25.
  virtual void moveCursor(int column, int row) = 0;
  /// CP437 bytes in the current attribute; wraps after column 80 and
  /// scrolls past row 25.
  virtual void writeText(std::string_view bytes) = 0;
  virtual void writeLineEnd() = 0;
  /// Replaces every cell; leaves cursor and attribute as they are.
  virtual void showCells(const ScreenCells& cells) = 0;
  virtual void pause(int milliseconds) = 0;
};

}  // namespace quorl
