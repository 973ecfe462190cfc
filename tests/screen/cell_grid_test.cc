// The grid a decoder draws on: its wrap, its clear, where a picture ends,
// and the row cap that keeps a hostile file's grid small.
#include "screen/cell_grid.h"

#include <gtest/gtest.h>

namespace quorl {
namespace {

TEST(CellGridTest, StopsGrowingAtTheRowCapButKeepsTheCursorMoving) {
  CellGrid grid;
  grid.moveTo(CellGrid::kMaxRows, 80);
  grid.draw('a', 0x1E);  // the last cell it keeps
  EXPECT_FALSE(grid.clipped());
  EXPECT_EQ(grid.cursorRow(), CellGrid::kMaxRows + 1);
  EXPECT_EQ(grid.cursorColumn(), 1);
  for (int i = 0; i < 1000; ++i) grid.draw('b', 0x07);
  grid.lineFeed();
  EXPECT_TRUE(grid.clipped());
  EXPECT_EQ(grid.rows(), CellGrid::kMaxRows);
  EXPECT_EQ(grid.cursorRow(), CellGrid::kMaxRows + 1);
  EXPECT_EQ(grid.cursorColumn(), 1000 % 80 + 1);
  EXPECT_EQ(grid.at(CellGrid::kMaxRows, 80), (Cell{'a', 0x1E}));
  EXPECT_EQ(grid.lastDrawnRow(), CellGrid::kMaxRows);
  // Back up top, drawing counts again.
  grid.moveTo(1, 1);
  grid.draw('c', 0x07);
  EXPECT_EQ(grid.at(1, 1), (Cell{'c', 0x07}));
}

TEST(CellGridTest, ClearForgetsEverythingDrawnAndRowsBelowTheScreen) {
  CellGrid grid;
  grid.moveTo(40, 3);
  grid.draw('x', 0x4F);
  grid.moveTo(CellGrid::kMaxRows + 5, 1);
  grid.draw('y', 0x07);
  ASSERT_TRUE(grid.clipped());
  grid.clear(0x17);
  EXPECT_FALSE(grid.clipped());
  EXPECT_EQ(grid.rows(), CellGrid::kScreenRows);
  EXPECT_EQ(grid.at(40, 3), (Cell{' ', 0x17}));
  EXPECT_EQ(grid.at(1, 1), (Cell{' ', 0x17}));
  // A screen cleared in a colour is a picture of its own.
  EXPECT_EQ(grid.lastDrawnRow(), CellGrid::kScreenRows);
  // Drawing far down again shows blanks of the clear above it, not the old x.
  grid.moveTo(41, 1);
  grid.draw('z', 0x07);
  EXPECT_EQ(grid.rows(), 41);
  EXPECT_EQ(grid.at(40, 3), (Cell{' ', 0x17}));
}

TEST(CellGridTest, LastDrawnRowSkipsBlanksInThePcsOwnColours) {
  CellGrid grid;
  EXPECT_EQ(grid.lastDrawnRow(), 0);
  grid.moveTo(3, 5);
  grid.draw(' ', 0x07);
  grid.draw('\0', 0x07);
  EXPECT_EQ(grid.lastDrawnRow(), 0);
  grid.draw(' ', 0x10);  // a blue blank shows
  EXPECT_EQ(grid.lastDrawnRow(), 3);
  grid.moveTo(7, 80);
  grid.draw('\xFF', 0x07);  // so does a no-break space's cell
  EXPECT_EQ(grid.lastDrawnRow(), 7);
}

}  // namespace
}  // namespace quorl
