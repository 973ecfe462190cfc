/*
 * Turns a complete ANSI byte string into a drawn grid in one pass. Control bytes move the grid's
 * cursor, escape sequences change the pen or the grid, and other bytes are drawn with the pen's
 * current attribute. Sequences it cannot carry out are stored in unknown and skipped, so decoding
 * goes on behind them.
 */
#include "support/ansi_decoder.h"

#include <cstdint>

namespace quorl::testing {
namespace {

// ANSI colour order (black red green yellow blue magenta cyan white) to PC
// colour numbers.
constexpr std::uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The defaults are grey on black without bold, so assigning Pen{} is a full reset. Bold is kept
// apart from the foreground so that a later colour change does not lose it.
struct Pen {
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  bool bold = false;

  std::uint8_t attribute() const {
    return static_cast<std::uint8_t>(foreground | (bold ? 0x08 : 0) | (background << 4));
  }
};

// Takes digits and semicolons only; the caller's scan ensures that. There is one value more than
// there are semicolons: ";5" gives -1 and 5, and an empty text gives a single -1.
std::vector<int> parameters(std::string_view text) {
  std::vector<int> values;
  int value = -1;  // -1: empty parameter
  for (char c : text) {
    if (c == ';') {
      values.push_back(value);
      value = -1;
    } else {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
    }
  }
  values.push_back(value);
  return values;
}

int parameterOr(const std::vector<int>& values, std::size_t i, int fallback) {
  return i < values.size() && values[i] > 0 ? values[i] : fallback;
}

}  // namespace

AnsiScreen decodeAnsi(std::string_view bytes) {
  AnsiScreen screen;
  CellGrid& grid = screen.grid;
  Pen pen;
  std::size_t at = 0;
  while (at < bytes.size()) {
    char byte = bytes[at++];
    if (byte == '\r') {
      grid.carriageReturn();
      continue;
    }
    if (byte == '\n') {
      grid.lineFeed();
      continue;
    }
    if (byte != '\x1B') {
      grid.draw(byte, pen.attribute());
      continue;
    }
    // ESC [ private? parameters final
    std::size_t start = at - 1;
    // Both ESC and the byte behind it are recorded and skipped, so that byte is not drawn. For an
    // ESC at the very end, substr yields just the ESC and the loop ends.
    if (at >= bytes.size() || bytes[at] != '[') {
      screen.unknown.emplace_back(bytes.substr(start, 2));
      ++at;
      continue;
    }
    ++at;
    bool privateMode = at < bytes.size() && bytes[at] == '?';
    if (privateMode) ++at;
    std::size_t first = at;
    while (at < bytes.size() && ((bytes[at] >= '0' && bytes[at] <= '9') || bytes[at] == ';'))
      ++at;
    // The input ended before a final byte, so everything from the ESC on is recorded as one entry.
    if (at >= bytes.size()) {
      screen.unknown.emplace_back(bytes.substr(start));
      break;
    }
    std::vector<int> values = parameters(bytes.substr(first, at - first));
    char final = bytes[at++];
    std::string sequence(bytes.substr(start, at - start));
    if (privateMode) {
      if (final == 'h' && values.size() == 1 && values[0] == 7) screen.askedForWrap = true;
      else screen.unknown.push_back(sequence);
      continue;
    }
    switch (final) {
      case 'H':
      case 'f':
        grid.moveTo(parameterOr(values, 0, 1), parameterOr(values, 1, 1));
        break;
      case 'C':
        grid.forward(parameterOr(values, 0, 1));
        break;
      case 'J':
        if (values.size() == 1 && values[0] == 2) grid.clear(pen.attribute());
        else screen.unknown.push_back(sequence);
        break;
      case 's':
        screen.savedRow = grid.cursorRow();
        screen.savedColumn = grid.cursorColumn();
        break;
      case 'm':
        // Values apply from left to right. An empty one is -1 and resets like 0, which is how a
        // bare ESC[m works; 0;1;31 resets first and ends in bold red.
        for (int value : values) {
          if (value <= 0) pen = Pen{};
          else if (value == 1) pen.bold = true;
          else if (value >= 30 && value <= 37) pen.foreground = kPcColour[value - 30];
          else if (value >= 40 && value <= 47) pen.background = kPcColour[value - 40];
          else screen.unknown.push_back(sequence);
        }
        break;
      default:
        screen.unknown.push_back(sequence);
    }
  }
  return screen;
}

}  // namespace quorl::testing
