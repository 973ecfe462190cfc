/*
 * Draws the usage screen on an in-memory console and reads back its cells, cursor and attribute. A
 * shared, read-only table of coloured text runs holds the expected picture. The parameterised test
 * spreads that table over a grid for each starting attribute and compares all 2000 cells, so a
 * stray character outside the runs fails too. The two plain tests need no table: one checks that
 * rows line up with each other, the other that old text is gone.
 */
#include "console/usage_screen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/memory_console.h"

namespace quorl::testing {
namespace {

// A run of text on a row in one colour, from a column on.
struct Piece {
  int row;
  // Counted from 1, like the row; the text must end by column 80.
  int column;
  // Raw screen bytes, one per cell, so the length is also the width.
  std::string text;
  // Foreground only, 0 to 15; the background comes from the starting attribute.
  int colour;
};

std::string repeat(int count, char byte) {
  return std::string(static_cast<std::size_t>(count), byte);
}

// The screen as a person reads it: rows 5 to 12, each piece in its colour.
// The name and version the build gives move the credit after them.
const std::vector<Piece>& expectedPieces() {
  static const std::string kName = "QUORL " QUORL_VERSION;
  // The name starts at column 3, so a three-character version makes it 9 cells wide and puts the
  // next piece at column 12.
  static const int kAfterName = 3 + static_cast<int>(kName.size());
  static const std::vector<Piece> pieces = {
      {5, 1, "\xFE ", 2},
      {5, 3, kName, 15},
      {5, kAfterName, "\xE1 ", 8},
      {5, kAfterName + 2, "by Dastren Vorel", 7},
      {6, 1, "\xFE ", 2},
      {6, 3, "Incorrect Parameters", 15},
      {8, 1, "QUORL.EXE C:\\RA\\LASTCALL.BBS C:\\RA\\TXTFILES\\QUORL", 7},
      {9, 1,
       repeat(10, ' ') + "\\" + repeat(10, '\xC4') + "\xC2" + repeat(5, '\xC4') + "/ \\" +
           repeat(3, '\xC4') + "\xC2" + repeat(14, '\xC4') + "/",
       5},
      {10, 1, " Path & Filename ", 15},
      {10, 18, "  \x11\xC4\xD9" + repeat(11, ' ') + "\xC0\xC4\x10", 5},
      {10, 37, " Path & Filename", 15},
      {11, 1, " of LASTCALL.BBS" + repeat(17, ' ') + "of created ANS/ASC/AVT ", 15},
      {12, 1, repeat(33, ' ') + "screen WITHOUT extensions", 15},
  };
  return pieces;
}

// Started on a given attribute: the clear uses it, and every colour keeps
// its background.
class UsageScreenTest : public ::testing::TestWithParam<unsigned char> {};

TEST_P(UsageScreenTest, DrawsEveryCellOfTheScreen) {
  const unsigned char start = GetParam();
  MemoryConsole console(start);
  console.writeText("whatever the shell left on the screen");
  console.moveCursor(60, 20);
  console.writeText("more of it");
  showUsageScreen(console);

  // What is not written stays as the clear left it.
  unsigned char blank = start & 0x7F;
  // One spare row and column let positions counted from 1 index the grid directly; -1 marks a cell
  // no piece has claimed.
  std::vector<std::vector<int>> expected(26, std::vector<int>(81, -1));
  for (const Piece& piece : expectedPieces()) {
    for (std::size_t i = 0; i < piece.text.size(); ++i) {
      int column = piece.column + static_cast<int>(i);
      ASSERT_LE(column, 80);
      ASSERT_EQ(expected[piece.row][column], -1) << "pieces overlap";
      // Character in the high byte, attribute in the low: 0xFE in colour 2 on a 0x1E start gives
      // 0xFE12. Without the cast, bytes from 0x80 up could turn negative where char is signed and
      // pass for unclaimed cells.
      expected[piece.row][column] =
          static_cast<unsigned char>(piece.text[i]) << 8 | ((blank & 0x70) | piece.colour);
    }
  }
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      SCOPED_TRACE(::testing::Message() << "column " << column << ", row " << row);
      int cell = expected[row][column];
      unsigned char character = cell < 0 ? ' ' : static_cast<unsigned char>(cell >> 8);
      unsigned char attribute = cell < 0 ? blank : static_cast<unsigned char>(cell & 0xFF);
      EXPECT_EQ(console.characterAt(column, row), character);
      EXPECT_EQ(console.attributeAt(column, row), attribute);
    }
  }
  // Two line ends after the last text.
  EXPECT_EQ(console.cursorColumn(), 1);
  EXPECT_EQ(console.cursorRow(), 14);
  // The last colour set stays in force: a 0x1E start ends as 0x1F.
  EXPECT_EQ(console.attribute(), (blank & 0x70) | 15);
  EXPECT_TRUE(console.pauses().empty());
}

// 0xC3 is the one start with bit 7 set: its blank cells are expected as 0x43, and colour 2 on it
// as 0x42.
INSTANTIATE_TEST_SUITE_P(StartAttributes, UsageScreenTest,
                         ::testing::Values<unsigned char>(0x07, 0x1E, 0x70, 0xC3),
                         [](const auto& info) {
                           char name[16];
                           std::snprintf(name, sizeof name, "Attribute%02X", info.param);
                           return std::string(name);
                         });

// The drawing lines up with the two arguments of the example line.
TEST(UsageScreenDrawingTest, BracketsAndArrowsSitUnderTheArguments) {
  MemoryConsole console;
  showUsageScreen(console);
  // Offsets count from 0, so the first argument fills columns 11 to 28 and the second 30 to 49,
  // the same columns as the bracket ends below.
  EXPECT_EQ(console.rowText(8).substr(10, 18), "C:\\RA\\LASTCALL.BBS");
  EXPECT_EQ(console.rowText(8).substr(29, 20), "C:\\RA\\TXTFILES\\QUORL");
  struct Mark {
    int column;
    int row;
    unsigned char character;
  };
  const Mark marks[] = {
      {11, 9, '\\'}, {22, 9, 0xC2},  {28, 9, '/'},   {30, 9, '\\'},  {34, 9, 0xC2},
      {49, 9, '/'},  {20, 10, 0x11}, {22, 10, 0xD9}, {34, 10, 0xC0}, {36, 10, 0x10},
  };
  for (const Mark& mark : marks) {
    SCOPED_TRACE(::testing::Message() << "column " << mark.column << ", row " << mark.row);
    EXPECT_EQ(console.characterAt(mark.column, mark.row), mark.character);
  }
  // Offset 33 is column 34, directly under the corner where the right arrow's line turns.
  EXPECT_EQ(console.trimmedRowText(11).find("of created"), 33u);
  EXPECT_EQ(console.trimmedRowText(12).find("screen WITHOUT"), 33u);
}

TEST(UsageScreenDrawingTest, LeavesRowsOneToFourBlank) {
  MemoryConsole console;
  for (int row = 0; row < 25; ++row) {
    console.writeText(std::string(80, '#'));
  }
  showUsageScreen(console);
  for (int row = 1; row <= 4; ++row) EXPECT_EQ(console.trimmedRowText(row), "") << row;
  // The rows below the last text must be cleared as well.
  for (int row = 13; row <= 25; ++row) EXPECT_EQ(console.trimmedRowText(row), "") << row;
}

}  // namespace
}  // namespace quorl::testing
