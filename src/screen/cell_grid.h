// A PC text screen as a BBS terminal draws a bulletin: 80 columns of
// (CP437 character, attribute byte) cells and a cursor. It grows downwards
// instead of scrolling, so every row a bulletin draws stays where it can be
// looked at, up to kMaxRows; whatever is drawn below that is dropped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorl {

struct Cell {
  char glyph = ' ';
  std::uint8_t attribute = 0x07;

  friend bool operator==(const Cell&, const Cell&) = default;
};

class CellGrid {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kScreenRows = 25;
  /// Far more than a day of calls on any board; it keeps a hostile file's
  /// grid to a few MiB.
  static constexpr int kMaxRows = 10000;

  CellGrid() = default;

  /// The rows drawn on so far: at least a screen, at most kMaxRows.
  int rows() const { return rows_; }
  /// The last row holding anything but blanks in light grey on black (the
  /// PC's own colours), 0 if there is none: where a picture ends.
  int lastDrawnRow() const;
  /// True when something was drawn below kMaxRows since the last clear.
  bool clipped() const { return clipped_; }

  /// Row and column count from 1. A cell not drawn since the last clear
  /// (or below the drawn rows) is a blank in the clear's attribute.
  Cell at(int row, int column) const {
    if (row < 1 || row > rows_ || column < 1 || column > kColumns) return Cell{' ', fill_};
    std::size_t at = index(row, column);
    if (at >= cells_.size() || cells_[at].generation != generation_) return Cell{' ', fill_};
    return cells_[at].cell;
  }
  std::string rowText(int row) const { return text(row, 1, kColumns); }
  /// The characters of columns first..last of a row.
  std::string text(int row, int first, int last) const;

  // The cursor (row, column from 1) and what a terminal does with it. The
  // row stops one below kMaxRows.
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }

  /// Every cell becomes a blank in this attribute; the cursor goes home.
  void clear(std::uint8_t attribute);
  void moveTo(int row, int column);
  void forward(int count) { moveTo(row_, count > kColumns ? kColumns : column_ + count); }
  void carriageReturn() { moveTo(row_, 1); }
  void lineFeed() { moveTo(row_ + 1, column_); }

  /// Draws at the cursor and advances. Writing column 80 moves the cursor
  /// to column 1 of the next row at once, as on a PC screen (ANSI.SYS and
  /// BBS terminals), not on the next character as xterm does.
  void draw(char glyph, std::uint8_t attribute);
  /// From now on, wrap as a line printer or xterm does instead: after
  /// column 80 the cursor waits there, and only a further character goes on
  /// to the next row, so a line of 80 characters and its CR LF fill one row.
  void wrapOnNextCharacter() { deferredWrap_ = true; }

 private:
  // A cell counts only if it was drawn after the latest clear, so a clear
  // costs nothing however often a file asks for one.
  struct Stored {
    Cell cell;
    std::uint32_t generation = 0;
  };

  static std::size_t index(int row, int column) {
    return static_cast<std::size_t>(row - 1) * kColumns + static_cast<std::size_t>(column - 1);
  }

  std::vector<Stored> cells_;
  std::uint32_t generation_ = 1;
  int rows_ = kScreenRows;
  std::uint8_t fill_ = 0x07;
  bool clipped_ = false;
  bool deferredWrap_ = false;
  bool wrapPending_ = false;  // a deferred wrap waits for the next character
  int row_ = 1;
  int column_ = 1;
};

}  // namespace quorl
