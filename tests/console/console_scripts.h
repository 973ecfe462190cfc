// Scripts of console operations with the cells, cursor and attribute each
// one must leave, shared by the tests of the in-memory console and of the
// real console (whose bytes are replayed through a terminal emulator).
#pragma once

#include <ostream>
#include <vector>

#include "console/console.h"

namespace quorl::testing {

/// Every cell of rows firstRow..lastRow, columns firstColumn..lastColumn.
struct CellBlock {
  int firstRow;
  int lastRow;
  int firstColumn;
  int lastColumn;
  unsigned char character;
  unsigned char attribute;
};

struct ConsoleScript {
  const char* name;
  unsigned char startAttribute;  // the attribute under the cursor at start
  void (*run)(Console&);
  int cursorColumn;
  int cursorRow;
  unsigned char attribute;  // the current attribute afterwards
  std::vector<CellBlock> cells;
};

/// Cells whose character and attribute both follow their index: cell i is
/// (i mod 256, i mod 256), so every character and attribute (blink and
/// all backgrounds included) appears.
/// Names the script in test output instead of dumping its bytes.
inline void PrintTo(const ConsoleScript& script, std::ostream* out) { *out << script.name; }

inline ScreenCells countingCells() {
  ScreenCells cells{};
  for (std::size_t i = 0; i < cells.size() / 2; ++i)
    cells[2 * i] = cells[2 * i + 1] = static_cast<unsigned char>(i % 256);
  return cells;
}

inline const std::vector<ConsoleScript>& consoleScripts() {
  // clang-format off
  static const std::vector<ConsoleScript> scripts = {
      {"WrapsAfterColumn80", 0x07,
       [](Console& c) {
         c.moveCursor(78, 3);
         c.writeText("ABCDE");
       },
       3, 4, 0x07,
       {{3, 3, 78, 78, 'A', 0x07}, {3, 3, 80, 80, 'C', 0x07},
        {4, 4, 1, 1, 'D', 0x07}, {4, 4, 2, 2, 'E', 0x07}, {4, 4, 3, 80, ' ', 0x07}}},
      {"TextFillingColumn80MovesOnBeforeTheLineEnd", 0x07,
       [](Console& c) {
         c.moveCursor(71, 2);
         c.writeText("0123456789");
         c.writeLineEnd();
         c.writeText("x");
       },
       2, 4, 0x07,
       {{2, 2, 80, 80, '9', 0x07}, {3, 3, 1, 80, ' ', 0x07}, {4, 4, 1, 1, 'x', 0x07}}},
      {"LineEndOnRow25ScrollsInTheCurrentAttribute", 0x07,
       [](Console& c) {
         c.writeText("top");
         c.moveCursor(1, 24);
         c.writeText("second last");
         c.moveCursor(1, 25);
         c.writeText("last");
         c.setTextColour(12);
         c.writeLineEnd();
       },
       1, 25, 0x0C,
       {{1, 1, 1, 80, ' ', 0x07}, {23, 23, 1, 1, 's', 0x07}, {23, 23, 11, 11, 't', 0x07},
        {24, 24, 1, 1, 'l', 0x07}, {24, 24, 5, 80, ' ', 0x07}, {25, 25, 1, 80, ' ', 0x0C}}},
      {"WrapOnRow25Scrolls", 0x07,
       [](Console& c) {
         c.setTextColour(5);
         c.moveCursor(76, 25);
         c.writeText("ABCDEFG");
       },
       3, 25, 0x05,
       {{24, 24, 76, 76, 'A', 0x05}, {24, 24, 80, 80, 'E', 0x05}, {24, 24, 1, 75, ' ', 0x07},
        {25, 25, 1, 1, 'F', 0x05}, {25, 25, 2, 2, 'G', 0x05}, {25, 25, 3, 80, ' ', 0x05},
        {1, 23, 1, 80, ' ', 0x07}}},
      {"ClearScreenFillsWithTheCurrentAttributeAndHomes", 0x07,
       [](Console& c) {
         c.writeText("junk");
         c.setTextColour(14);
         c.moveCursor(40, 12);
         c.writeText("more junk");
         c.clearScreen();
       },
       1, 1, 0x0E, {{1, 25, 1, 80, ' ', 0x0E}}},
      {"MoveCursorDrawsNothing", 0x07,
       [](Console& c) {
         c.writeText("ab");
         c.moveCursor(10, 10);
         c.moveCursor(80, 25);
         c.moveCursor(33, 7);
       },
       33, 7, 0x07,
       {{1, 1, 1, 1, 'a', 0x07}, {1, 1, 2, 2, 'b', 0x07}, {1, 1, 3, 80, ' ', 0x07},
        {2, 25, 1, 80, ' ', 0x07}}},
      {"ShowCellsLeavesCursorAndAttribute", 0x07,
       [](Console& c) {
         c.setTextColour(11);
         c.moveCursor(20, 5);
         c.showCells(countingCells());
         c.writeText("Z");
       },
       21, 5, 0x0B,
       {{1, 1, 1, 1, 0x00, 0x00}, {1, 1, 2, 2, 0x01, 0x01}, {2, 2, 49, 49, 0x80, 0x80},
        {4, 4, 16, 16, 0xFF, 0xFF}, {5, 5, 19, 19, 82, 82}, {5, 5, 20, 20, 'Z', 0x0B},
        {5, 5, 21, 21, 84, 84}, {25, 25, 80, 80, 0xCF, 0xCF}}},
      {"ShowCellsDoesNotScrollAfterTheLastCell", 0x07,
       [](Console& c) {
         c.moveCursor(1, 1);
         c.showCells(countingCells());
       },
       1, 1, 0x07,
       {{1, 1, 1, 1, 0x00, 0x00}, {1, 1, 80, 80, 79, 79}, {25, 25, 80, 80, 0xCF, 0xCF}}},
  };
  // clang-format on
  return scripts;
}

}  // namespace quorl::testing
