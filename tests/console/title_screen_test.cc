#include "console/title_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/memory_console.h"

namespace quorl::testing {
namespace {

// `count` cells from `column` on, each `character` in `attribute`; or the
// characters of `text`, one per cell.
struct CellRun {
  int column;
  int count;
  unsigned char character;
  unsigned char attribute;
  std::string text = {};
};

struct PictureRow {
  int row;
  std::vector<CellRun> runs;
};

// The grey block with its label, credit and ornament.
const std::vector<PictureRow>& blockRows() {
  static const std::vector<PictureRow> rows = {
      {9, {{17, 31, 0xDC, 0x0F}, {48, 1, 0xDC, 0x07}, {49, 4, ' ', 0x07}, {53, 1, 0xDD, 0x01}}},
      {10,
       {{17, 1, 0xDB, 0x0F}, {18, 8, 0xDB, 0x07}, {26, 1, ' ', 0x77}, {27, 21, 0xDB, 0x07},
        {48, 1, 0xDB, 0x08}, {49, 4, ' ', 0x08}, {53, 1, 0xDB, 0x01}}},
      {11,
       {{17, 1, 0xDB, 0x0F}, {18, 1, 0xDB, 0x07}, {19, 1, 0xDB, 0x7F}, {20, 6, 0xDB, 0x07},
        {26, 1, 0xFE, 0x71}, {27, 1, ' ', 0x71}, {28, 9, 0, 0x70, "QUORL 1.1"},
        {37, 1, 0xE1, 0x70}, {38, 1, ' ', 0x70}, {39, 1, 0xFE, 0x71}, {40, 8, 0xDB, 0x07},
        {48, 1, 0xDB, 0x08}, {49, 3, ' ', 0x08}, {52, 1, 0xDE, 0x01}, {53, 1, 0xDC, 0x19},
        {54, 1, 0xDD, 0x01}}},
      {12,
       {{17, 1, 0xDB, 0x0F}, {18, 1, 0xDB, 0x07}, {19, 1, 0xDB, 0x7F}, {20, 28, 0xDB, 0x07},
        {48, 1, 0xDB, 0x08}, {49, 4, ' ', 0x08}, {53, 1, 0xDF, 0x01}}},
      // The block goes on plainly; the strip down column 19 darkens.
      {13,
       {{17, 1, 0xDB, 0x0F}, {18, 1, 0xDB, 0x07}, {19, 1, 0xB2, 0x7F}, {20, 28, 0xDB, 0x07},
        {48, 1, 0xDB, 0x08}}},
      {14,
       {{17, 1, 0xDB, 0x0F}, {18, 1, 0xDB, 0x07}, {19, 1, 0xB1, 0x7F}, {20, 3, 0xDB, 0x07},
        {23, 13, 0, 0x74, "Dastren Vorel"}, {36, 12, 0xDB, 0x07}, {48, 1, 0xDB, 0x08}}},
      {15,
       {{17, 1, 0xDB, 0x0F}, {18, 1, 0xDB, 0x07}, {19, 1, 0xB0, 0x7F}, {20, 26, 0xDB, 0x07},
        {46, 2, ' ', 0x77}, {48, 1, 0xDB, 0x08}}},
      {16, {{17, 1, 0xDB, 0x0F}, {18, 30, 0xDB, 0x07}, {48, 1, 0xDB, 0x08}}},
      {17, {{17, 1, 0xDF, 0x07}, {18, 31, 0xDF, 0x08}}},
  };
  return rows;
}

unsigned char characterOf(const ScreenCells& cells, int column, int row) {
  return cells[2 * static_cast<std::size_t>((row - 1) * 80 + column - 1)];
}
unsigned char attributeOf(const ScreenCells& cells, int column, int row) {
  return cells[2 * static_cast<std::size_t>((row - 1) * 80 + column - 1) + 1];
}
bool isBlank(const ScreenCells& cells, int column, int row) {
  return characterOf(cells, column, row) == ' ' && attributeOf(cells, column, row) == 0x0F;
}

TEST(TitlePictureTest, BlockRowsAreCellForCell) {
  const ScreenCells& picture = titlePicture();
  for (const PictureRow& row : blockRows()) {
    std::vector<bool> listed(81, false);
    for (const CellRun& run : row.runs) {
      ASSERT_TRUE(run.text.empty() || static_cast<int>(run.text.size()) == run.count);
      for (int i = 0; i < run.count; ++i) {
        int column = run.column + i;
        SCOPED_TRACE(::testing::Message() << "column " << column << ", row " << row.row);
        unsigned char character =
            run.text.empty() ? run.character : static_cast<unsigned char>(run.text[i]);
        EXPECT_EQ(characterOf(picture, column, row.row), character);
        EXPECT_EQ(attributeOf(picture, column, row.row), run.attribute);
        listed[column] = true;
      }
    }
    for (int column = 1; column <= 80; ++column) {
      if (listed[column]) continue;
      SCOPED_TRACE(::testing::Message() << "unlisted column " << column << ", row " << row.row);
      EXPECT_TRUE(isBlank(picture, column, row.row));
    }
  }
}

TEST(TitlePictureTest, RowOneAndRowsBelowTheBlockAreBlank) {
  const ScreenCells& picture = titlePicture();
  for (int row : {1, 18, 19, 20, 21, 22, 23, 24, 25})
    for (int column = 1; column <= 80; ++column)
      EXPECT_TRUE(isBlank(picture, column, row)) << "column " << column << ", row " << row;
}

TEST(TitlePictureTest, LogoIsBlueBlocksWithinItsColumns) {
  const ScreenCells& picture = titlePicture();
  const unsigned char blocks[] = {0xDB, 0xDC, 0xDF, 0xDD, 0xDE};
  int drawn = 0;
  int lightBlue = 0;
  for (int row = 2; row <= 7; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (isBlank(picture, column, row)) continue;
      SCOPED_TRACE(::testing::Message() << "column " << column << ", row " << row);
      EXPECT_GE(column, 15);
      EXPECT_LE(column, 65);
      unsigned char attribute = attributeOf(picture, column, row);
      EXPECT_TRUE(attribute == 0x01 || attribute == 0x19) << int{attribute};
      EXPECT_NE(std::find(std::begin(blocks), std::end(blocks), characterOf(picture, column, row)),
                std::end(blocks));
      ++drawn;
      if (attribute == 0x19) ++lightBlue;
    }
  }
  // A logo, not a blank band; the light-blue cells are only a few.
  EXPECT_GT(drawn, 100);
  EXPECT_GT(lightBlue, 0);
  EXPECT_LT(lightBlue, 10);
}

TEST(TitlePictureTest, CaptionIsDarkGreyFromColumn45) {
  const ScreenCells& picture = titlePicture();
  std::string caption;
  for (int column = 1; column <= 80; ++column) {
    if (isBlank(picture, column, 8)) continue;
    SCOPED_TRACE(::testing::Message() << "column " << column);
    EXPECT_GE(column, 45);
    EXPECT_EQ(attributeOf(picture, column, 8), 0x08);
  }
  for (int column = 45; column <= 80; ++column)
    caption.push_back(static_cast<char>(characterOf(picture, column, 8)));
  caption.erase(caption.find_last_not_of(' ') + 1);
  EXPECT_EQ(caption, "Q U O R L");
  EXPECT_EQ(attributeOf(picture, 45, 8), 0x08);
}

TEST(TitleScreenTest, PaintsThePictureOverAnythingAndPausesThreeSeconds) {
  MemoryConsole console(0x1C);
  for (int line = 0; line < 30; ++line) {
    console.writeText("an earlier screen full of text");
    console.writeLineEnd();
  }
  console.moveCursor(7, 3);
  showTitleScreen(console);
  EXPECT_EQ(console.cells(), titlePicture());
  EXPECT_EQ(console.cursorColumn(), 50);
  EXPECT_EQ(console.cursorRow(), 18);
  EXPECT_EQ(console.attribute(), 0x1C);
  EXPECT_EQ(console.pauses(), std::vector<int>{3000});
  EXPECT_EQ(console.transcript().find("an earlier"), 0u);
  EXPECT_EQ(console.transcript().size(), 30 * (30 + 2u)) << "the title screen writes no text";
}

}  // namespace
}  // namespace quorl::testing
