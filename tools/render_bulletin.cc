// Turns an ANSI bulletin into pictures of what a PC screen shows, using the
// program's decoder, so the pictures show exactly the cells the tests check:
//
//   render_bulletin BULLETIN.ANS CELLS.ANS PICTURE.TXT
//
// CELLS.ANS repeats the decoded screen cell by cell: each row placed by
// position and each cell with its full colours, so a renderer needs neither
// line wrap nor colour state to draw it. PICTURE.TXT holds the characters as
// UTF-8, one line per row.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "screen/ansi_decoder.h"
#include "screen/cp437.h"
#include "screen/pc_colours.h"

namespace {

using quorl::CellGrid;

char ansiDigit(int pcColour) { return static_cast<char>('0' + quorl::ansiColourOf(pcColour)); }

std::string cellByCell(const CellGrid& grid, int rows) {
  std::string out = "\x1B[0m\x1B[2J";
  for (int row = 1; row <= rows; ++row) {
    out += "\x1B[" + std::to_string(row) + ";1H";
    for (int column = 1; column <= CellGrid::kColumns; ++column) {
      const quorl::Cell cell = grid.at(row, column);
      out += "\x1B[0;";
      if (cell.attribute & 0x08) out += "1;";
      out += '3';
      out += ansiDigit(cell.attribute);
      out += ";4";
      out += ansiDigit(cell.attribute >> 4);
      out += 'm';
      out += cell.glyph;
    }
  }
  return out + "\x1B[0m";
}

std::string characters(const CellGrid& grid, int rows) {
  std::string out;
  for (int row = 1; row <= rows; ++row) {
    std::string text = grid.rowText(row);
    text.erase(text.find_last_not_of(' ') + 1);
    for (char byte : text) quorl::appendCp437Glyph(out, static_cast<unsigned char>(byte));
    out += "\n";
  }
  return out;
}

bool writeFile(const char* path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file << bytes;
  return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s BULLETIN.ANS CELLS.ANS PICTURE.TXT\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::perror(argv[1]);
    return 1;
  }
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  const quorl::AnsiScreen screen = quorl::decodeAnsi(bytes);
  for (const std::string& unknown : screen.unknown.kept())
    std::fprintf(stderr, "%s: unknown sequence ESC%s\n", argv[1], unknown.c_str() + 1);
  if (!screen.unknown.empty()) return 1;
  const int rows = screen.grid.lastDrawnRow();
  if (!writeFile(argv[2], cellByCell(screen.grid, rows)) ||
      !writeFile(argv[3], characters(screen.grid, rows))) {
    std::perror("writing the pictures");
    return 1;
  }
  return 0;
}
