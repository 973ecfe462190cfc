#include "viewer/grid_output.h"

#include <cstdint>

#include "screen/cp437.h"
#include "screen/pc_colours.h"
#include "viewer/cell_shapes.h"

namespace quorl {
namespace {

constexpr std::uint8_t kPlainAttribute = 0x07;  // light grey on black

int foregroundOf(std::uint8_t attribute) { return attribute & 0x0F; }
int backgroundOf(std::uint8_t attribute) { return (attribute >> 4) & 0x07; }
bool blinks(std::uint8_t attribute) { return (attribute & 0x80) != 0; }

bool isBlank(const Cell& cell) { return cell.glyph == ' ' || cell.glyph == '\0'; }

// The columns of a row up to its last cell that is not a blank in the
// given attribute (any attribute when `attribute` is negative).
int usedColumns(const CellGrid& grid, int row, int attribute) {
  for (int column = CellGrid::kColumns; column >= 1; --column) {
    Cell cell = grid.at(row, column);
    if (!isBlank(cell) || (attribute >= 0 && cell.attribute != attribute)) return column;
  }
  return 0;
}

void appendSgr(std::string& out, std::uint8_t attribute) {
  out += "\x1B[0;";
  out += std::to_string(sgrForeground(foregroundOf(attribute)));
  out += ';';
  out += std::to_string(sgrBackground(backgroundOf(attribute)));
  if (blinks(attribute)) out += ";5";
  out += 'm';
}

// The entity that stands for a character in HTML text and attributes, or
// nullptr when the character stands for itself.
const char* htmlEntity(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return "&quot;";
    default: return nullptr;
  }
}

// A glyph the page draws itself is a cell of its own, its character kept
// (for copying) but not shown.
void appendHtmlGlyph(std::string& out, char glyph) {
  auto byte = static_cast<unsigned char>(glyph);
  if (hasCellShape(byte)) {
    static const char kHex[] = "0123456789ABCDEF";
    out += "<span class=\"g g";
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
    out += "\">";
    appendCp437Glyph(out, byte);
    out += "</span>";
  } else if (const char* entity = htmlEntity(glyph)) {
    out += entity;
  } else {
    appendCp437Glyph(out, byte);
  }
}

// VGA's sixteen text colours, by PC colour number.
constexpr const char* kVgaColours[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

}  // namespace

std::string htmlStyleSheet() {
  // Every cell is 1ch wide and every row --h high, whatever the font: each
  // run of colour is a box of the row's full height, so backgrounds meet
  // from row to row, and the drawn glyphs fill their cell.
  std::string style =
      "pre.bulletin { background: #000000; color: var(--f); width: 80ch; margin: 0 0 1em 0;\n"
      "  padding: 0; font: 16px monospace; --h: 1.25em; line-height: var(--h);\n"
      "  --f: #aaaaaa; --t: 0.125em; --o: 0.28ch; }\n"
      ".bulletin span { display: inline-block; height: var(--h); vertical-align: top; }\n"
      ".bulletin .g { width: 1ch; overflow: hidden; color: transparent;\n"
      "  background-repeat: no-repeat; }\n";
  // Appended piece by piece: g++ 12 for 32-bit ARM warns (-Wrestrict,
  // wrongly) on a literal added to a temporary string.
  for (int colour = 0; colour < 16; ++colour) {
    style += ".bulletin .f";
    style += std::to_string(colour);
    style += " { --f: ";
    style += kVgaColours[colour];
    style += "; color: var(--f); }\n";
  }
  for (int colour = 0; colour < 8; ++colour) {
    style += ".bulletin .b";
    style += std::to_string(colour);
    style += " { background-color: ";
    style += kVgaColours[colour];
    style += "; }\n";
  }
  style += cellShapeStyle();
  style += ".bulletin .k { animation: bulletin-blink 1s steps(1) infinite; }\n";
  style += ".bulletin .k .g { animation: bulletin-blink-drawn 1s steps(1) infinite; }\n";
  style += "@keyframes bulletin-blink { 50% { color: transparent; } }\n";
  style += "@keyframes bulletin-blink-drawn { 50% { background-image: none; } }\n";
  return style;
}

namespace {

std::string htmlClasses(std::uint8_t attribute) {
  std::string classes;
  auto add = [&](char kind, int number) {
    if (!classes.empty()) classes += ' ';
    classes += kind;
    if (number >= 0) classes += std::to_string(number);
  };
  if (foregroundOf(attribute) != foregroundOf(kPlainAttribute)) add('f', foregroundOf(attribute));
  if (backgroundOf(attribute) != backgroundOf(kPlainAttribute)) add('b', backgroundOf(attribute));
  if (blinks(attribute)) add('k', -1);
  return classes;
}

}  // namespace

std::string terminalText(const CellGrid& grid) {
  std::string out;
  for (int row = 1, last = grid.lastDrawnRow(); row <= last; ++row) {
    int drawn = -1;
    for (int column = 1; column <= CellGrid::kColumns; ++column) {
      Cell cell = grid.at(row, column);
      if (cell.attribute != drawn) {
        appendSgr(out, cell.attribute);
        drawn = cell.attribute;
      }
      appendCp437Glyph(out, static_cast<unsigned char>(cell.glyph));
    }
    out += "\x1B[0m\r\n";
  }
  return out;
}

std::string plainText(const CellGrid& grid) {
  std::string out;
  for (int row = 1, last = grid.lastDrawnRow(); row <= last; ++row) {
    for (int column = 1, used = usedColumns(grid, row, -1); column <= used; ++column)
      appendCp437Glyph(out, static_cast<unsigned char>(grid.at(row, column).glyph));
    out += '\n';
  }
  return out;
}

std::string htmlPage(std::string_view title, std::string_view body) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
  page += htmlEscaped(title);
  page += "</title>\n<style>\n";
  // The page around the screens is dark, as around a terminal's screen.
  page += "body { background: #181818; color: #aaaaaa; margin: 1em; }\n";
  page += htmlStyleSheet();
  page += "</style>\n</head>\n<body>\n";
  page += body;
  page += "</body>\n</html>\n";
  return page;
}

std::string htmlPicture(const CellGrid& grid) {
  std::string out = "<pre class=\"bulletin\">";
  for (int row = 1, last = grid.lastDrawnRow(); row <= last; ++row) {
    int used = usedColumns(grid, row, kPlainAttribute);
    for (int column = 1; column <= used;) {
      std::uint8_t attribute = grid.at(row, column).attribute;
      std::string classes = htmlClasses(attribute);
      if (!classes.empty()) out += "<span class=\"" + classes + "\">";
      for (; column <= used && grid.at(row, column).attribute == attribute; ++column)
        appendHtmlGlyph(out, grid.at(row, column).glyph);
      if (!classes.empty()) out += "</span>";
    }
    out += '\n';
  }
  out += "</pre>\n";
  return out;
}

std::string htmlEscaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (const char* entity = htmlEntity(c)) out += entity;
    else out += c;
  }
  return out;
}

}  // namespace quorl
