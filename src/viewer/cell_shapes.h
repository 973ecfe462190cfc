// The CP437 glyphs an HTML page draws itself instead of leaving them to a
// font: the block elements and shades, and the box-drawing lines. A font's
// own glyphs rarely fill the cell edge to edge, so rules and boxes made of
// them show seams; drawn as CSS backgrounds of the cell they always touch
// their neighbours, whatever the font.
#pragma once

#include <string>

namespace quorl {

/// True when the page draws this CP437 byte as a shape of its own.
bool hasCellShape(unsigned char glyph);
/// The CSS rules of every shape: `.bulletin .gXX` (XX the byte in upper-case
/// hex) paints the cell in the foreground colour `--f` over the cell's
/// background, for a cell `1ch` wide and `--h` high.
std::string cellShapeStyle();

}  // namespace quorl
