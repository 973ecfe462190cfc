// The DOS console's screen from the BIOS data area: text memory, page,
// columns and rows, and what replaces a value no real screen has.
#include "console/dos_text_screen.h"

#include <gtest/gtest.h>

namespace quorl {
namespace {

constexpr std::uint16_t kColour = kColourTextMemory;
constexpr std::uint16_t kMono = kMonochromeTextMemory;

TEST(DosTextScreenTest, FromTheBiosDataArea) {
  struct Case {
    const char* what;
    BiosVideoData bios;
    TextScreen screen;
  };
  // mode, columns, page offset, page, rows less one, character height
  const Case cases[] = {
      {"80 x 25 colour, VGA", {3, 80, 0, 0, 24, 16}, {kColour, 0, 0, 80, 25}},
      {"80 x 25 colour, CGA (nothing at 0084)", {3, 80, 0, 0, 0, 0}, {kColour, 0, 0, 80, 25}},
      {"40 x 25 (mode 1)", {1, 40, 0, 0, 24, 16}, {kColour, 0, 0, 40, 25}},
      {"40 x 25 grey (mode 0)", {0, 40, 0, 0, 24, 8}, {kColour, 0, 0, 40, 25}},
      {"80 x 25 grey (mode 2)", {2, 80, 0, 0, 24, 8}, {kColour, 0, 0, 80, 25}},
      {"80 x 50, VGA 8x8 font", {3, 80, 0, 0, 49, 8}, {kColour, 0, 0, 80, 50}},
      {"80 x 43, EGA 8x8 font", {3, 80, 0, 0, 42, 8}, {kColour, 0, 0, 80, 43}},
      {"monochrome, MDA (nothing at 0084)", {7, 80, 0, 0, 0, 0}, {kMono, 0, 0, 80, 25}},
      {"monochrome, EGA", {7, 80, 0, 0, 24, 14}, {kMono, 0, 0, 80, 25}},
      {"page 1 of 80 x 25", {3, 80, 0x1000, 1, 24, 16}, {kColour, 0x1000, 1, 80, 25}},
      {"page 7 of 40 x 25", {1, 40, 0x3800, 7, 24, 16}, {kColour, 0x3800, 7, 40, 25}},
      {"132 x 25 at B800", {3, 132, 0, 0, 24, 16}, {kColour, 0, 0, 132, 25}},
      // A pre-EGA BIOS leaves 0084 as it was, whatever that is.
      {"rows at 0084 without a character height", {3, 80, 0, 0, 49, 0}, {kColour, 0, 0, 80, 25}},
      {"character height past 32 lines", {3, 80, 0, 0, 49, 33}, {kColour, 0, 0, 80, 25}},
      {"0 columns in mode 3", {3, 0, 0, 0, 24, 16}, {kColour, 0, 0, 80, 25}},
      {"0 columns in mode 1", {1, 0, 0, 0, 24, 16}, {kColour, 0, 0, 40, 25}},
      {"39 columns", {3, 39, 0, 0, 24, 16}, {kColour, 0, 0, 80, 25}},
      {"256 columns", {3, 256, 0, 0, 24, 16}, {kColour, 0, 0, 80, 25}},
      {"65535 columns in mode 7", {7, 0xFFFF, 0, 0, 24, 14}, {kMono, 0, 0, 80, 25}},
      {"1 row", {3, 80, 0, 0, 0, 16}, {kColour, 0, 0, 80, 25}},
      {"11 rows", {3, 80, 0, 0, 10, 16}, {kColour, 0, 0, 80, 25}},
      {"12 rows", {3, 80, 0, 0, 11, 16}, {kColour, 0, 0, 80, 12}},
      {"100 rows", {3, 80, 0, 0, 99, 8}, {kColour, 0, 0, 80, 100}},
      {"101 rows", {3, 80, 0, 0, 100, 8}, {kColour, 0, 0, 80, 25}},
      {"256 rows", {3, 80, 0, 0, 255, 8}, {kColour, 0, 0, 80, 25}},
      // 255 x 100 cells are 51,000 bytes: more than the 32 KiB window.
      {"255 x 100, past the window", {3, 255, 0, 0, 99, 8}, {kColour, 0, 0, 255, 25}},
      {"a page ending at the window's end",
       {3, 80, 0x8000 - 4000, 1, 24, 16},
       {kColour, 0x8000 - 4000, 1, 80, 25}},
      {"a page ending 2 bytes past it", {3, 80, 0x8000 - 3998, 1, 24, 16}, {kColour, 0, 1, 80, 25}},
      {"a page offset of 0xFFFF", {3, 80, 0xFFFF, 1, 24, 16}, {kColour, 0, 1, 80, 25}},
      {"an odd page offset", {3, 80, 0x0801, 1, 24, 16}, {kColour, 0, 1, 80, 25}},
      {"page 8", {3, 80, 0, 8, 24, 16}, {kColour, 0, 0, 80, 25}},
      {"graphics mode 4", {4, 40, 0, 0, 24, 8}, {0, 0, 0, 0, 0}},
      {"graphics mode 6", {6, 80, 0, 0, 24, 8}, {0, 0, 0, 0, 0}},
      {"graphics mode 13h", {0x13, 40, 0, 0, 24, 8}, {0, 0, 0, 0, 0}},
      {"mode 8 (between the text modes)", {8, 80, 0, 0, 24, 16}, {0, 0, 0, 0, 0}},
      {"an SVGA mode 54h", {0x54, 132, 0, 0, 42, 8}, {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TextScreen got = textScreenOf(c.bios);
    EXPECT_EQ(got.segment, c.screen.segment);
    EXPECT_EQ(got.offset, c.screen.offset);
    EXPECT_EQ(got.page, c.screen.page);
    EXPECT_EQ(got.columns, c.screen.columns);
    EXPECT_EQ(got.rows, c.screen.rows);
  }
}

}  // namespace
}  // namespace quorl
