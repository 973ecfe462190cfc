/*
 * Feeds terminal output to libvterm and answers questions about the resulting screen in PC terms:
 * glyphs, attribute bytes and cursor position. Bytes go in through feed(), which may be called
 * repeatedly because the emulator keeps its state between calls. The queries read single cells
 * through one bounds-checked helper, and the row and screen texts are built up from those cells.
 * Columns and rows count from 1 here, while libvterm counts from 0.
 */
#include "support/vterm_screen.h"

#include <vterm.h>

#include <stdexcept>

namespace quorl::testing {
namespace {

// Puts the top bits in a lead byte and six bits in each byte after it. 0x2551 takes the three-byte
// branch and gives E2 95 91.
void appendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Throws for a position off the screen instead of passing it on to libvterm.
VTermScreenCell cellOf(const VTermScreen* screen, int columns, int rows, int column, int row) {
  if (column < 1 || column > columns || row < 1 || row > rows)
    throw std::out_of_range("cell outside the screen");
  VTermScreenCell cell{};
  VTermPos pos{row - 1, column - 1};
  vterm_screen_get_cell(screen, pos, &cell);
  return cell;
}

}  // namespace

int pcColourOfPaletteIndex(int index) {
  // ANSI order is red-green-blue from bit 0; the PC's is blue-green-red.
  static constexpr int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  // Bit 3, the bright bit, is the same in both orders and is kept: 1 (red) becomes 4, and 9
  // (bright red) becomes 12.
  return (index & 8) | kPcOfAnsi[index & 7];
}

VtermScreen::VtermScreen(int columns, int rows)
    : columns_(columns), rows_(rows), vt_(vterm_new(rows, columns)) {
  if (vt_ == nullptr) throw std::runtime_error("vterm_new failed");
  // From here on input is decoded as UTF-8, so text in another encoding must be converted before
  // feed().
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_reset(screen_, 1);
}

// The screen belongs to the terminal and is freed with it, so screen_ needs no call of its own.
VtermScreen::~VtermScreen() { vterm_free(vt_); }

void VtermScreen::feed(std::string_view bytes) {
  vterm_input_write(vt_, bytes.data(), bytes.size());
  vterm_screen_flush_damage(screen_);
}

std::string VtermScreen::glyphAt(int column, int row) const {
  VTermScreenCell cell = cellOf(screen_, columns_, rows_, column, row);
  std::string glyph;
  // A cell that holds no character reads as a space, just like one where a space was written.
  if (cell.chars[0] == 0) return " ";
  // A cell can hold a base character followed by combining ones; the list ends at a 0 or at its
  // full length.
  for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i)
    appendUtf8(glyph, cell.chars[i]);
  return glyph;
}

// Builds a PC attribute byte: blink in bit 7, background in bits 4 to 6, foreground in bits 0 to
// 3. Palette red (1) on blue (4) becomes 4 on 1, so 0x14, or 0x94 when blinking. Default colours
// are taken from the matching bits of `defaults`, and a colour the byte cannot express gives -1.
int VtermScreen::attributeAt(int column, int row, unsigned char defaults) const {
  VTermScreenCell cell = cellOf(screen_, columns_, rows_, column, row);
  int foreground;
  if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) {
    foreground = defaults & 0x0F;
  } else if (VTERM_COLOR_IS_INDEXED(&cell.fg) && cell.fg.indexed.idx < 16) {
    foreground = pcColourOfPaletteIndex(cell.fg.indexed.idx);
  } else {
    return -1;
  }
  int background;
  if (VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) {
    background = (defaults >> 4) & 0x07;
  } else if (VTERM_COLOR_IS_INDEXED(&cell.bg) && cell.bg.indexed.idx < 8) {
    background = pcColourOfPaletteIndex(cell.bg.indexed.idx);
  } else {
    return -1;
  }
  return (cell.attrs.blink ? 0x80 : 0) | background << 4 | foreground;
}

bool VtermScreen::hasForeignRendition(int column, int row) const {
  VTermScreenCell cell = cellOf(screen_, columns_, rows_, column, row);
  // These are the properties attributeAt leaves out, so a test needs both to judge a cell fully.
  // Blink is missing here because the attribute byte has a bit for it.
  return cell.attrs.bold || cell.attrs.underline || cell.attrs.italic || cell.attrs.reverse ||
         cell.attrs.strike || cell.attrs.font != 0 || cell.width != 1;
}

bool VtermScreen::hasDefaultColours(int column, int row) const {
  VTermScreenCell cell = cellOf(screen_, columns_, rows_, column, row);
  return VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) &&
         !cell.attrs.blink && !hasForeignRendition(column, row);
}

int VtermScreen::cursorColumn() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

int VtermScreen::cursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

std::string VtermScreen::rowText(int row) const {
  std::string text;
  // Length in bytes up to the last glyph that is not a space. A row "ab c" followed by blanks ends
  // with 4, and a blank row with 0.
  std::size_t kept = 0;
  for (int column = 1; column <= columns_; ++column) {
    std::string glyph = glyphAt(column, row);
    text += glyph;
    if (glyph != " ") kept = text.size();
  }
  text.resize(kept);
  return text;
}

std::string VtermScreen::screenText() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) {
    text += rowText(row);
    // Each row ends in a line feed, the last and the blank ones included, so the row count can be
    // read from the text.
    text += '\n';
  }
  return text;
}

}  // namespace quorl::testing
