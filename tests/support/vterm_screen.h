// A terminal emulator (libvterm), 80 x 25 cells unless told otherwise, that
// the bytes written by the real console are fed into, so tests can read back what a person at a
// terminal would see: each cell's glyph and colours, and the cursor.
#pragma once

#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

namespace quorl::testing {

class VtermScreen {
 public:
  explicit VtermScreen(int columns = 80, int rows = 25);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  void feed(std::string_view bytes);

  int columns() const { return columns_; }
  int rows() const { return rows_; }

  /// The glyph of a cell (column 1-80, row 1-25 on the usual size) as
  /// UTF-8; an erased cell reads as a space.
  std::string glyphAt(int column, int row) const;
  /// The colours of a cell as a PC attribute byte. The terminal's own
  /// foreground and background count as `defaults`' foreground and
  /// background (a PC screen starts light grey on black, 0x07). A colour
  /// a PC cannot show (a bright background, RGB) gives -1.
  int attributeAt(int column, int row, unsigned char defaults = 0x07) const;
  /// True when the cell carries any rendition a PC screen has no bit for.
  bool hasForeignRendition(int column, int row) const;
  /// True when the cell is in the terminal's own foreground and background
  /// and nothing else (what erasing after a reset leaves).
  bool hasDefaultColours(int column, int row) const;

  int cursorColumn() const;
  int cursorRow() const;

  /// A row's glyphs with trailing spaces removed.
  std::string rowText(int row) const;
  /// All rows joined by "\n", each trimmed: a picture of the screen.
  std::string screenText() const;

 private:
  int columns_;
  int rows_;
  VTerm* vt_;
  VTermScreen* screen_;
};

/// The PC colour number (0-15) of a terminal palette index 0-15.
int pcColourOfPaletteIndex(int index);

}  // namespace quorl::testing
