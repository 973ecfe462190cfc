/*
 * Decodes Avatar bytes in one pass, drawing onto the grid in a current attribute that starts as
 * grey on black and lasts until the next attribute code, even across a clear.
 */
#include "support/avatar_decoder.h"

#include <cstdint>

namespace quorl::testing {

AvatarScreen decodeAvatar(std::string_view bytes) {
  AvatarScreen screen;
  CellGrid& grid = screen.grid;
  std::uint8_t attribute = 0x07;
  std::size_t at = 0;
  auto truncated = [&](std::size_t start) {
    screen.unknown.emplace_back(bytes.substr(start));
    at = bytes.size();
  };
  while (at < bytes.size()) {
    std::size_t start = at;
    char byte = bytes[at++];
    switch (byte) {
      case '\x0C':
        grid.clear(attribute);
        break;
      case '\r':
        grid.carriageReturn();
        break;
      case '\n':
        grid.lineFeed();
        break;
      case '\x16':
        if (at + 2 > bytes.size()) {
          truncated(start);
        } else if (bytes[at] == '\x01') {
          attribute = static_cast<std::uint8_t>(bytes[at + 1]);
          at += 2;
        } else {
          // Only two bytes are dropped, so 0x16 0x08 0x01 0x01 leaves one unknown entry and two
          // drawn 0x01 glyphs.
          screen.unknown.emplace_back(bytes.substr(start, 2));
          at += 1;
        }
        break;
      case '\x19':
        if (at + 2 > bytes.size()) {
          truncated(start);
        } else {
          char glyph = bytes[at];
          // The count is read as unsigned, so 0x80 to 0xFF mean 128 to 255; 0 draws nothing.
          auto count = static_cast<unsigned char>(bytes[at + 1]);
          for (unsigned i = 0; i < count; ++i) grid.draw(glyph, attribute);
          at += 2;
        }
        break;
      default:
        grid.draw(byte, attribute);
    }
  }
  return screen;
}

}  // namespace quorl::testing
