#include "viewer/cell_shapes.h"

#include <cstdio>
#include <string_view>

namespace quorl {
namespace {

// A box-drawing glyph as its four arms: 0 none, 1 a single line, 2 a double.
struct Arms {
  unsigned char glyph;
  int up, down, left, right;
};

// clang-format off
constexpr Arms kBoxGlyphs[] = {
    {0xB3, 1, 1, 0, 0}, {0xB4, 1, 1, 1, 0}, {0xB5, 1, 1, 2, 0}, {0xB6, 2, 2, 1, 0},
    {0xB7, 0, 2, 1, 0}, {0xB8, 0, 1, 2, 0}, {0xB9, 2, 2, 2, 0}, {0xBA, 2, 2, 0, 0},
    {0xBB, 0, 2, 2, 0}, {0xBC, 2, 0, 2, 0}, {0xBD, 2, 0, 1, 0}, {0xBE, 1, 0, 2, 0},
    {0xBF, 0, 1, 1, 0}, {0xC0, 1, 0, 0, 1}, {0xC1, 1, 0, 1, 1}, {0xC2, 0, 1, 1, 1},
    {0xC3, 1, 1, 0, 1}, {0xC4, 0, 0, 1, 1}, {0xC5, 1, 1, 1, 1}, {0xC6, 1, 1, 0, 2},
    {0xC7, 2, 2, 0, 1}, {0xC8, 2, 0, 0, 2}, {0xC9, 0, 2, 0, 2}, {0xCA, 2, 0, 2, 2},
    {0xCB, 0, 2, 2, 2}, {0xCC, 2, 2, 0, 2}, {0xCD, 0, 0, 2, 2}, {0xCE, 2, 2, 2, 2},
    {0xCF, 1, 0, 2, 2}, {0xD0, 2, 0, 1, 1}, {0xD1, 0, 1, 2, 2}, {0xD2, 0, 2, 1, 1},
    {0xD3, 2, 0, 0, 1}, {0xD4, 1, 0, 0, 2}, {0xD5, 0, 1, 0, 2}, {0xD6, 0, 2, 0, 1},
    {0xD7, 2, 2, 1, 1}, {0xD8, 1, 1, 2, 2}, {0xD9, 1, 0, 1, 0}, {0xDA, 0, 1, 0, 1},
};

// The block elements as one background each, in the cell's foreground.
struct Block {
  unsigned char glyph;
  const char* background;
};
constexpr Block kBlockGlyphs[] = {
    {0xB0, "linear-gradient(color-mix(in srgb, var(--f) 25%, transparent) 0 0)"},
    {0xB1, "linear-gradient(color-mix(in srgb, var(--f) 50%, transparent) 0 0)"},
    {0xB2, "linear-gradient(color-mix(in srgb, var(--f) 75%, transparent) 0 0)"},
    {0xDB, "linear-gradient(var(--f) 0 0)"},
    {0xDC, "linear-gradient(transparent 50%, var(--f) 0)"},
    {0xDD, "linear-gradient(to right, var(--f) 50%, transparent 0)"},
    {0xDE, "linear-gradient(to right, transparent 50%, var(--f) 0)"},
    {0xDF, "linear-gradient(var(--f) 50%, transparent 0)"},
};
// clang-format on

enum Side { kUp, kDown, kLeft, kRight };

int arm(const Arms& arms, Side side) {
  switch (side) {
    case kUp: return arms.up;
    case kDown: return arms.down;
    case kLeft: return arms.left;
    case kRight: return arms.right;
  }
  return 0;
}

Side opposite(Side side) {
  switch (side) {
    case kUp: return kDown;
    case kDown: return kUp;
    case kLeft: return kRight;
    case kRight: return kLeft;
  }
  return kUp;
}

bool vertical(Side side) { return side == kUp || side == kDown; }

// "+ var(--o)", "- var(--o)" or nothing, for -1, 0 and 1 times the offset of
// a double line's strokes from the cell's middle.
std::string offset(int times) {
  if (times > 0) return " + var(--o)";
  if (times < 0) return " - var(--o)";
  return "";
}

// How far past the cell's middle an arm's stroke reaches, in offsets (plus
// half a stroke, so that meeting strokes overlap): single lines meet in the
// middle, a single line reaches the far stroke of a double one it ends on
// and stops at the near one of a double line running through, and each
// stroke of a double line turns the corner with the stroke beside it.
int reachOfSingle(const Arms& arms, Side side) {
  Side across[2] = {vertical(side) ? kLeft : kUp, vertical(side) ? kRight : kDown};
  int doubles = (arm(arms, across[0]) == 2) + (arm(arms, across[1]) == 2);
  if (doubles == 2 && arm(arms, opposite(side)) == 0) return -1;
  return doubles > 0 ? 1 : 0;
}

int reachOfDoubleStroke(const Arms& arms, Side strokeSide) {
  if (arm(arms, strokeSide) == 2) return -1;
  if (arm(arms, strokeSide) == 1) return 0;
  return arm(arms, opposite(strokeSide)) == 1 ? 0 : 1;
}

struct Layers {
  std::string images, positions, sizes;
  void add(const std::string& x, const std::string& y, const std::string& width,
           const std::string& height) {
    const char* comma = images.empty() ? "" : ", ";
    images += comma + std::string("linear-gradient(var(--f) 0 0)");
    positions += comma + x + " " + y;
    sizes += comma + width + " " + height;
  }
};

// One stroke of an arm: `across` offsets sideways from the middle (-1, 0,
// 1), reaching `reach` offsets past the middle. At the cell's edge it runs
// a stroke's width over, which the cell cuts off, so that it meets the next
// cell's stroke wherever the browser rounds the edge to.
void addStroke(Layers& layers, Side side, int across, int reach) {
  const std::string half = vertical(side) ? "var(--h) / 2" : "0.5ch";
  const std::string length = "calc(" + half + offset(reach) + " + var(--t) * 1.5)";
  const std::string start = side == kUp || side == kLeft
                                ? "calc(var(--t) * -1)"
                                : "calc(" + half + offset(-reach) + " - var(--t) / 2)";
  const std::string sideways = "calc(" + std::string(vertical(side) ? "0.5ch" : "var(--h) / 2") +
                               offset(across) + " - var(--t) / 2)";
  if (vertical(side)) layers.add(sideways, start, "var(--t)", length);
  else layers.add(start, sideways, length, "var(--t)");
}

std::string boxRule(const Arms& arms) {
  Layers layers;
  for (Side side : {kUp, kDown, kLeft, kRight}) {
    int kind = arm(arms, side);
    if (kind == 1) addStroke(layers, side, 0, reachOfSingle(arms, side));
    if (kind != 2) continue;
    Side before = vertical(side) ? kLeft : kUp;
    addStroke(layers, side, -1, reachOfDoubleStroke(arms, before));
    addStroke(layers, side, 1, reachOfDoubleStroke(arms, opposite(before)));
  }
  return "background-image: " + layers.images + ";\n  background-position: " + layers.positions +
         ";\n  background-size: " + layers.sizes + ";";
}

std::string selector(unsigned char glyph) {
  char name[8];
  std::snprintf(name, sizeof name, "g%02X", glyph);
  return ".bulletin ." + std::string(name);
}

}  // namespace

bool hasCellShape(unsigned char glyph) {
  for (const Block& block : kBlockGlyphs)
    if (block.glyph == glyph) return true;
  for (const Arms& arms : kBoxGlyphs)
    if (arms.glyph == glyph) return true;
  return false;
}

std::string cellShapeStyle() {
  std::string style;
  for (const Block& block : kBlockGlyphs)
    style += selector(block.glyph) + " { background-image: " + block.background + " }\n";
  for (const Arms& arms : kBoxGlyphs)
    style += selector(arms.glyph) + " {\n  " + boxRule(arms) + " }\n";
  return style;
}

}  // namespace quorl
