// A drawn grid written out three ways: for a terminal (its colours as SGR
// sequences, the glyphs as UTF-8), as plain UTF-8 text, and as HTML. Each
// shows rows 1 to the grid's last drawn row, so the result never depends on
// how the terminal wraps or what was on the screen before.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "screen/cell_grid.h"

namespace quorl {

/// Every row as 80 cells, each run of one attribute in its colours from a
/// reset, then a reset and CR LF, so nothing of a colour is left behind.
std::string terminalText(const CellGrid& grid);
/// Every row's glyphs without trailing blanks, each row ended by LF.
std::string plainText(const CellGrid& grid);

/// A self-contained HTML page: `body` is one or more htmlPicture()s, on a
/// dark page, in the style of htmlStyleSheet().
std::string htmlPage(std::string_view title, std::string_view body);
/// The CSS the pictures are drawn with: rows one cell high, the PC colours,
/// and the block and box-drawing glyphs drawn edge to edge (cell_shapes.h).
/// Every rule is for `.bulletin` and what it holds, so it can go into a
/// board's own page.
std::string htmlStyleSheet();
/// The grid as a `pre` of colour spans (light grey on black needs none),
/// glyphs as UTF-8, the text HTML-escaped, the block and box-drawing glyphs
/// each a `span class="g gXX"` of its own; trailing blanks in light grey on
/// black are left out.
std::string htmlPicture(const CellGrid& grid);
/// Text with &, < and > (and quotes) escaped for HTML.
std::string htmlEscaped(std::string_view text);

}  // namespace quorl
