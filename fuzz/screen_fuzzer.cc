// Feeds arbitrary bytes to the viewer's core as a bulletin: the ANSI,
// Avatar/0 and text decoders, and the grid written out as terminal text,
// plain text and HTML. Besides crashes and sanitizer reports it stops on
// any broken promise:
//   - the input cut into pieces draws exactly what it draws whole;
//   - the grid and the cursor stay within their bounds, and the unknown
//     codes kept stay few and short;
//   - terminal text holds no escape but a colour from a reset and no other
//     control byte but the row ends; plain text none but LF; both are UTF-8;
//   - the HTML picture holds no tag but its own spans, and its text (tags
//     stripped, entities decoded) is the plain text.
// The cell-by-cell checks run on grids of up to kCheckedRows rows: a far
// cursor move makes a grid of thousands of rows, and checking those would
// slow every run a hundredfold; the viewer's tests cover their output.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "screen/screen_decoder.h"
#include "viewer/grid_output.h"

namespace quorl::fuzzing {
namespace {

[[noreturn]] void fail(const char* what, std::size_t detail) {
  std::fprintf(stderr, "screen_fuzzer: %s (%zu)\n", what, detail);
  std::abort();
}

void check(bool holds, const char* what, std::size_t detail = 0) {
  if (!holds) fail(what, detail);
}

// Checks well-formed UTF-8 of one to three bytes a character (the glyphs
// are all in the Basic Multilingual Plane).
void checkUtf8(std::string_view text, const char* what) {
  for (std::size_t at = 0; at < text.size();) {
    auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80                     ? 1
                         : (lead >= 0xC2 && lead < 0xE0) ? 2
                         : (lead >= 0xE0 && lead < 0xF0) ? 3
                                                         : 0;
    check(length != 0 && at + length <= text.size(), what, at);
    for (std::size_t i = 1; i < length; ++i)
      check((static_cast<unsigned char>(text[at + i]) & 0xC0) == 0x80, what, at);
    at += length;
  }
}

void checkTerminalText(std::string_view out) {
  for (std::size_t at = 0; at < out.size(); ++at) {
    auto byte = static_cast<unsigned char>(out[at]);
    if (byte == 0x1B) {
      check(out.substr(at, 4) == "\x1B[0;" || out.substr(at, 4) == "\x1B[0m",
            "escape that is not a colour from a reset", at);
      std::size_t end = out.find_first_not_of("0123456789;", at + 2);
      check(end != std::string_view::npos && out[end] == 'm', "colour not ended by m", at);
      at = end;
    } else if (byte == '\r') {
      check(out.substr(at, 2) == "\r\n", "CR without LF", at);
    } else {
      check(byte == '\n' || (byte >= 0x20 && byte != 0x7F), "control byte in terminal text", at);
    }
  }
  checkUtf8(out, "terminal text is not UTF-8");
}

void checkPlainText(std::string_view out) {
  for (std::size_t at = 0; at < out.size(); ++at) {
    auto byte = static_cast<unsigned char>(out[at]);
    check(byte == '\n' || (byte >= 0x20 && byte != 0x7F), "control byte in plain text", at);
  }
  checkUtf8(out, "plain text is not UTF-8");
}

// The text of the HTML picture: its own spans stripped, entities decoded,
// each row without trailing blanks.
std::string htmlText(std::string_view html) {
  constexpr std::string_view kOpen = "<pre class=\"bulletin\">";
  constexpr std::string_view kClose = "</pre>\n";
  check(html.starts_with(kOpen) && html.ends_with(kClose), "picture is not one pre");
  html = html.substr(kOpen.size(), html.size() - kOpen.size() - kClose.size());
  std::string text;
  std::string line;
  for (std::size_t at = 0; at < html.size();) {
    char c = html[at];
    if (c == '<') {
      std::size_t end = html.find('>', at);
      check(end != std::string_view::npos, "tag without its end", at);
      std::string_view tag = html.substr(at, end + 1 - at);
      check(tag == "</span>" || (tag.starts_with("<span class=\"") && tag.ends_with("\">")),
            "tag that is not a span", at);
      at = end + 1;
    } else if (c == '&') {
      std::size_t end = html.find(';', at);
      check(end != std::string_view::npos, "entity without its end", at);
      std::string_view entity = html.substr(at, end + 1 - at);
      if (entity == "&amp;") line += '&';
      else if (entity == "&lt;") line += '<';
      else if (entity == "&gt;") line += '>';
      else if (entity == "&quot;") line += '"';
      else fail("unknown entity", at);
      at = end + 1;
    } else if (c == '\n') {
      line.erase(line.find_last_not_of(' ') + 1);
      text += line + "\n";
      line.clear();
      ++at;
    } else {
      check(c != '>' && c != '"', "bare > or quote in the text", at);
      line += c;
      ++at;
    }
  }
  check(line.empty(), "picture's last row without its line end");
  return text;
}

void checkGrid(const DecodedScreen& screen) {
  const CellGrid& grid = screen.grid;
  check(grid.rows() >= CellGrid::kScreenRows && grid.rows() <= CellGrid::kMaxRows,
        "grid rows out of bounds", static_cast<std::size_t>(grid.rows()));
  check(grid.cursorRow() >= 1 && grid.cursorRow() <= CellGrid::kMaxRows + 1, "cursor row",
        static_cast<std::size_t>(grid.cursorRow()));
  check(grid.cursorColumn() >= 1 && grid.cursorColumn() <= CellGrid::kColumns, "cursor column",
        static_cast<std::size_t>(grid.cursorColumn()));
  check(grid.lastDrawnRow() <= grid.rows(), "last drawn row below the grid");
  check(screen.unknown.kept().size() <= UnknownCodes::kKept, "too many unknown codes kept");
  check(screen.unknown.kept().size() <= screen.unknown.count(), "kept more than counted");
  for (const std::string& code : screen.unknown.kept())
    check(!code.empty() && code.size() <= UnknownCodes::kKeptLength, "unknown code kept badly");
}

void checkSameDrawing(const DecodedScreen& a, const DecodedScreen& b) {
  check(a.grid.rows() == b.grid.rows(), "pieces change the rows");
  for (int row = 1; row <= a.grid.rows(); ++row)
    for (int column = 1; column <= CellGrid::kColumns; ++column)
      check(a.grid.at(row, column) == b.grid.at(row, column), "pieces change a cell",
            static_cast<std::size_t>(row));
  check(a.grid.cursorRow() == b.grid.cursorRow() && a.grid.cursorColumn() == b.grid.cursorColumn(),
        "pieces change the cursor");
  check(a.grid.clipped() == b.grid.clipped(), "pieces change the clipping");
  check(a.unknown.count() == b.unknown.count() && a.unknown.kept() == b.unknown.kept(),
        "pieces change the unknown codes");
}

constexpr int kCheckedRows = 300;

constexpr ScreenFormat kFormats[] = {ScreenFormat::kAnsi, ScreenFormat::kAvatar,
                                     ScreenFormat::kText};

// Uneven piece sizes, so codes are split at every point somewhere.
constexpr std::size_t kPieces[] = {1, 2, 3, 5, 7, 64, 1, 4096};

}  // namespace
}  // namespace quorl::fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorl;
  using namespace quorl::fuzzing;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (ScreenFormat format : kFormats) {
    std::unique_ptr<ScreenDecoder> whole = makeScreenDecoder(format);
    whole->feed(bytes);
    whole->finish();
    checkGrid(whole->screen());

    std::unique_ptr<ScreenDecoder> cut = makeScreenDecoder(format);
    std::size_t next = 0;
    for (std::size_t at = 0; at < bytes.size(); ++next) {
      std::size_t piece = kPieces[next % std::size(kPieces)];
      cut->feed(bytes.substr(at, piece));
      at += piece;
    }
    cut->finish();
    const CellGrid& grid = whole->screen().grid;
    if (grid.rows() > kCheckedRows || cut->screen().grid.rows() > kCheckedRows) {
      check(grid.rows() == cut->screen().grid.rows(), "pieces change the rows");
      continue;
    }
    checkSameDrawing(whole->screen(), cut->screen());

    checkTerminalText(terminalText(grid));
    std::string plain = plainText(grid);
    checkPlainText(plain);
    check(htmlText(htmlPicture(grid)) == plain, "HTML text differs from the plain text");
  }
  return 0;
}
