/*
 * Keeps the cursor in bounds and stores drawn cells in one row-by-row vector that grows on demand.
 */
#include "screen/cell_grid.h"

namespace quorl {

int CellGrid::lastDrawnRow() const {
  // After a clear in another attribute the untouched rows differ from this blank, so all 25 count
  // as drawn.
  constexpr Cell kBlank{' ', 0x07};
  for (int row = rows_; row >= 1; --row)
    for (int column = 1; column <= kColumns; ++column) {
      Cell cell = at(row, column);
      if (cell.glyph == '\0') cell.glyph = ' ';  // shows as a blank too
      if (cell != kBlank) return row;
    }
  return 0;
}

std::string CellGrid::text(int row, int first, int last) const {
  std::string text;
  for (int column = first; column <= last; ++column) text += at(row, column).glyph;
  return text;
}

void CellGrid::clear(std::uint8_t attribute) {
  ++generation_;
  rows_ = kScreenRows;
  fill_ = attribute;
  clipped_ = false;
  wrapPending_ = false;
  row_ = 1;
  column_ = 1;
}

void CellGrid::moveTo(int row, int column) {
  wrapPending_ = false;
  // Row kMaxRows + 1 is a parking place: draws there store nothing and only set clipped_.
  row_ = row < 1 ? 1 : (row > kMaxRows ? kMaxRows + 1 : row);
  column_ = column < 1 ? 1 : (column > kColumns ? kColumns : column);
}

void CellGrid::draw(char glyph, std::uint8_t attribute) {
  if (wrapPending_) moveTo(row_ + 1, 1);
  if (row_ > kMaxRows) {
    clipped_ = true;
  } else {
    if (row_ > rows_) rows_ = row_;
    std::size_t at = index(row_, column_);
    // Grows to the end of the row: row 3, column 5 is index 164, so the size becomes 240. Skipped
    // cells get generation 0 and read as blanks.
    if (at >= cells_.size()) cells_.resize(index(row_, kColumns) + 1);
    cells_[at] = Stored{Cell{glyph, attribute}, generation_};
  }
  if (column_ == kColumns && deferredWrap_) {
    wrapPending_ = true;
  } else if (column_ == kColumns) {
    column_ = 1;
    if (row_ <= kMaxRows) ++row_;
  } else {
    ++column_;
  }
}

}  // namespace quorl
