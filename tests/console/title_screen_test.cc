#include "console/title_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/cp437_glyphs.h"
#include "support/memory_console.h"

namespace quorl::testing {
namespace {

// Row 11 holds the label with the version the build gives; the block after
// it is as much shorter as the version is longer.
const std::string kVersion = QUORL_VERSION;
// "ß" is one cell and two bytes: the label is one byte longer than it is wide.
const std::string kLabel = "QUORL " + kVersion + "ß ";

std::string blocks(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += "█";
  return text;
}

const std::string kLabelRowText =
    "                █████████■ " + kLabel + "■" + blocks(12 - kVersion.size()) + "   ▐▄▌";
const std::string kLabelRowAttributes =
    ".................gWggggggnn" + std::string(kLabel.size() - 1, 'k') + "n" +
    std::string(11 - kVersion.size(), 'g') + "ddddbBb" + std::string(26, '.');

// The title picture, row by row, as a PC screen shows it: each row's glyphs
// (blanks at its end left out) ...
const std::string kPictureText[kScreenRows] = {
    "",                                                               // 1
    "                  ▄█████▄  ██   ██  ▄█████▄  ██████▄  ██",       // 2
    "                  ██   ██  ██   ██  ██   ██  ██   ██  ██",       // 3
    "                  ██   ██  ██   ██  ██   ██  ██▄▄▄█▀  ██",       // 4
    "                  ██ ▀▄██  ██   ██  ██   ██  ██  ▀█▄  ██",       // 5
    "                  ▀████▀▄  ▀█████▀  ▀█████▀  ██   ██  ███████",  // 6
    "                         ▀",                                     // 7
    "                                            Q U O R L",          // 8
    "                ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄    ▌",          // 9
    "                █████████ ██████████████████████    █",          // 10
    kLabelRowText,                                                    // 11
    "                ████████████████████████████████    ▀",          // 12
    "                ██▓█████████████████████████████",               // 13
    "                ██▒███Dastren Vorel█████████████",               // 14
    "                ██░██████████████████████████  █",               // 15
    "                ████████████████████████████████",               // 16
    "                ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀",               // 17
    "",                                                               // 18
    "",                                                               // 19
    "",                                                               // 20
    "",                                                               // 21
    "",                                                               // 22
    "",                                                               // 23
    "",                                                               // 24
    "",                                                               // 25
};

// ... and the attribute of each of its 80 cells, by this legend:
//   '.' 0x0F white on black (the screen; also the block's bright left edge)
//   'b' 0x01 blue         'B' 0x19 light blue on blue
//   'd' 0x08 dark grey    'g' 0x07 grey         'G' 0x77 grey on grey
//   'W' 0x7F white on grey  'n' 0x71 blue on grey  'k' 0x70 black on grey
//   'r' 0x74 red on grey
const std::string kPictureAttributes[kScreenRows] = {
    "................................................................................",  // 1
    "..................bbbbbbb..bb...bb..bbbbbbb..bbbbbbb..bb........................",  // 2
    "..................Bb...bb..Bb...bb..Bb...bb..Bb...bb..Bb........................",  // 3
    "..................bb...bb..bb...bb..bb...bb..bbbbbbb..bb........................",  // 4
    "..................bb.bbbb..bb...bb..bb...bb..bb..bbb..bb........................",  // 5
    "..................bbbbbbb..bbbbbbb..bbbbbbb..bb...bb..bbbbbbb...................",  // 6
    ".........................b......................................................",  // 7
    "............................................ddddddddd...........................",  // 8
    "...............................................gggggb...........................",  // 9
    ".................ggggggggGgggggggggggggggggggggdddddb...........................",  // 10
    kLabelRowAttributes,                                                                 // 11
    ".................gWggggggggggggggggggggggggggggdddddb...........................",  // 12
    ".................gWggggggggggggggggggggggggggggd................................",  // 13
    ".................gWgggrrrrrrrrrrrrrggggggggggggd................................",  // 14
    ".................gWggggggggggggggggggggggggggGGd................................",  // 15
    ".................ggggggggggggggggggggggggggggggd................................",  // 16
    "................gddddddddddddddddddddddddddddddd................................",  // 17
    "................................................................................",  // 18
    "................................................................................",  // 19
    "................................................................................",  // 20
    "................................................................................",  // 21
    "................................................................................",  // 22
    "................................................................................",  // 23
    "................................................................................",  // 24
    "................................................................................",  // 25
};

char attributeKey(unsigned char attribute) {
  switch (attribute) {
    case 0x0F: return '.';
    case 0x01: return 'b';
    case 0x19: return 'B';
    case 0x08: return 'd';
    case 0x07: return 'g';
    case 0x77: return 'G';
    case 0x7F: return 'W';
    case 0x71: return 'n';
    case 0x70: return 'k';
    case 0x74: return 'r';
    default: return '?';
  }
}

// The whole grid as text, one line per row, in the form of the tables above.
// A NUL character shows as U+2400, so that it cannot pass for a blank.
std::string gridText(const ScreenCells& cells) {
  std::string text;
  for (int row = 0; row < kScreenRows; ++row) {
    std::string line;
    for (int column = 0; column < kScreenColumns; ++column) {
      unsigned char character = cells[2 * static_cast<std::size_t>(row * kScreenColumns + column)];
      line += character == 0 ? std::string("\u2400") : cp437Glyph(character);
    }
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\n";
  }
  return text;
}

std::string gridAttributes(const ScreenCells& cells) {
  std::string text;
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column)
      text += attributeKey(cells[2 * static_cast<std::size_t>(row * kScreenColumns + column) + 1]);
    text += "\n";
  }
  return text;
}

template <std::size_t N>
std::string joined(const std::string (&rows)[N]) {
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

TEST(TitlePictureTest, IsThePictureCellForCell) {
  for (const std::string& row : kPictureAttributes) ASSERT_EQ(row.size(), 80u) << row;
  const ScreenCells& picture = titlePicture();
  EXPECT_EQ(gridText(picture), joined(kPictureText));
  EXPECT_EQ(gridAttributes(picture), joined(kPictureAttributes));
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
