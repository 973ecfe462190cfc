// The DOS console's screen as the BIOS describes it in its data area at
// segment 0040h: where text memory is, the active page, and its columns and
// rows; read once, so that everything drawn stays within it.
#pragma once

#include <cstdint>

namespace quorl {

/// The bytes of the BIOS data area that describe the screen.
struct BiosVideoData {
  std::uint8_t mode = 3;              ///< 0049: the video mode
  std::uint16_t columns = 80;         ///< 004A
  std::uint16_t pageOffset = 0;       ///< 004E: the active page's start in text memory
  std::uint8_t page = 0;              ///< 0062: the active page
  std::uint8_t lastRow = 0;           ///< 0084: rows less one (an EGA or VGA BIOS)
  std::uint16_t characterHeight = 0;  ///< 0085: scan lines (an EGA or VGA BIOS; else 0)
};

/// A text screen: `segment` 0 when the mode is not a text mode the program
/// knows (a graphics mode), which then has no text memory to write.
struct TextScreen {
  std::uint16_t segment;
  std::uint16_t offset;  ///< the active page's first cell
  std::uint8_t page;
  int columns;
  int rows;

  bool operator==(const TextScreen&) const = default;
};

inline constexpr std::uint16_t kColourTextMemory = 0xB800;
inline constexpr std::uint16_t kMonochromeTextMemory = 0xB000;
/// Either segment's window: 32 KiB, in which every page lies.
inline constexpr std::uint32_t kTextWindow = 0x8000;

/// The screen `bios` describes. Modes 0-3 are colour text at B800, mode 7
/// monochrome text at B000, any other is taken for graphics. A value no
/// real screen has is replaced by the mode's own: columns outside 40-255
/// by 40 (modes 0 and 1) or 80; rows come from 0084 only where an EGA or
/// VGA BIOS keeps it (a character height of 1-32 lines beside it) and
/// they are 12-100, else 25; a page that would end past the window starts
/// at 0; fewer rows, if it still would not fit.
constexpr TextScreen textScreenOf(const BiosVideoData& bios) {
  const bool colour = bios.mode <= 3;
  if (!colour && bios.mode != 7) return TextScreen{0, 0, 0, 0, 0};
  const bool narrow = bios.mode <= 1;
  int columns = bios.columns >= 40 && bios.columns <= 255 ? bios.columns : narrow ? 40 : 80;
  int rows = 25;
  const int keptRows = bios.lastRow + 1;
  if (bios.characterHeight >= 1 && bios.characterHeight <= 32 && keptRows >= 12 && keptRows <= 100)
    rows = keptRows;
  std::uint32_t size = 2u * static_cast<std::uint32_t>(columns * rows);
  if (size > kTextWindow) {
    rows = 25;
    size = 2u * static_cast<std::uint32_t>(columns * rows);
  }
  std::uint16_t offset = bios.pageOffset;
  if ((offset & 1) != 0 || offset + size > kTextWindow) offset = 0;
  return TextScreen{colour ? kColourTextMemory : kMonochromeTextMemory, offset,
                    bios.page < 8 ? bios.page : std::uint8_t{0}, columns, rows};
}

}  // namespace quorl
