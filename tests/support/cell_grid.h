// A PC text screen as the bulletin decoders draw it: 80 columns of
// (CP437 character, attribute byte) cells and a cursor. It grows downwards
// instead of scrolling, so every row a bulletin draws stays where a test can
// look at it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorl::testing {

struct Cell {
  char glyph = ' ';
  std::uint8_t attribute = 0x07;

  friend bool operator==(const Cell&, const Cell&) = default;
};

class CellGrid {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kScreenRows = 25;

  CellGrid() : cells_(kScreenRows * kColumns) {}

  int rows() const { return static_cast<int>(cells_.size()) / kColumns; }

  /// Row and column count from 1. Reading below the drawn rows gives a blank.
  Cell at(int row, int column) const {
    if (row > rows()) return Cell{' ', fill_};
    return cells_[index(row, column)];
  }
  std::string rowText(int row) const {
    std::string text;
    for (int column = 1; column <= kColumns; ++column) text += at(row, column).glyph;
    return text;
  }
  /// The characters of columns first..last of a row.
  std::string text(int row, int first, int last) const {
    std::string text;
    for (int column = first; column <= last; ++column) text += at(row, column).glyph;
    return text;
  }

  // The cursor (row, column from 1) and what a terminal does with it.
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }

  /// Every cell becomes a blank in this attribute; the cursor goes home.
  void clear(std::uint8_t attribute) {
    cells_.assign(kScreenRows * kColumns, Cell{' ', attribute});
    fill_ = attribute;
    row_ = 1;
    column_ = 1;
  }
  void moveTo(int row, int column) {
    row_ = row < 1 ? 1 : row;
    column_ = column < 1 ? 1 : (column > kColumns ? kColumns : column);
  }
  void forward(int count) { moveTo(row_, column_ + count); }
  void carriageReturn() { column_ = 1; }
  void lineFeed() { ++row_; }

  /// Draws at the cursor and advances. Writing column 80 moves the cursor
  /// to column 1 of the next row at once, as on a PC screen (ANSI.SYS and
  /// BBS terminals), not on the next character as xterm does.
  void draw(char glyph, std::uint8_t attribute) {
    grow(row_);
    cells_[index(row_, column_)] = Cell{glyph, attribute};
    if (column_ == kColumns) {
      column_ = 1;
      ++row_;
    } else {
      ++column_;
    }
  }

 private:
  static std::size_t index(int row, int column) {
    return static_cast<std::size_t>((row - 1) * kColumns + (column - 1));
  }
  void grow(int row) {
    if (row > rows()) cells_.resize(static_cast<std::size_t>(row * kColumns), Cell{' ', fill_});
  }

  std::vector<Cell> cells_;
  std::uint8_t fill_ = 0x07;
  int row_ = 1;
  int column_ = 1;
};

}  // namespace quorl::testing
