// The closing title picture, kept as drawings and cell ranges so that it
// can be read and edited here rather than as 4000 raw bytes.
#include <string_view>

#include "console/title_screen.h"
#include "quorl_version.h"

namespace quorl {
namespace {

constexpr unsigned char kBlank = 0x20;
constexpr unsigned char kBlankAttribute = 0x0F;

// The logo, rows 2 to 7 from column 15. Legend:
//   '#' full block 0xDB, '^' upper half 0xDF, '_' lower half 0xDC in blue;
//   '@' full block in light blue on blue (the shine on each letter's stem).
constexpr int kLogoRow = 2;
constexpr int kLogoColumn = 15;
// clang-format off
constexpr std::string_view kLogo[] = {
    "    _#####_  ##   ##  _#####_  ######_  ##",
    "    @#   ##  @#   ##  @#   ##  @#   ##  @#",
    "    ##   ##  ##   ##  ##   ##  ##___#^  ##",
    "    ## ^_##  ##   ##  ##   ##  ##  ^#_  ##",
    "    ^####^_  ^#####^  ^#####^  ##   ##  #######",
    "           ^",
};
// clang-format on

constexpr int kCaptionRow = 8;
constexpr int kCaptionColumn = 45;
constexpr std::string_view kCaption = "Q U O R L";
constexpr unsigned char kCaptionAttribute = 0x08;

// The grey block with its label and credit: cells first..last of a row,
// each the same character, or the characters of `text` one per cell.
struct Span {
  int row;
  int first;
  int last;
  unsigned char character;
  unsigned char attribute;
  std::string_view text = {};
};

// The label on row 11, black on grey from column 28: the name, the version
// the build gives and a beta sign, closed by a square; the block goes on
// after it to column 47, so a longer version takes cells from the block.
constexpr std::string_view kLabel = "QUORL " QUORL_VERSION_TEXT "\xE1 ";
constexpr int kLabelFirst = 28;
constexpr int kLabelEnd = kLabelFirst + static_cast<int>(kLabel.size());
constexpr int kBlockLast = 47;
static_assert(kLabelEnd <= kBlockLast, "the version is too long for the title picture's label");

constexpr Span kBlock[] = {
    {9, 17, 47, 0xDC, 0x0F},
    {9, 48, 48, 0xDC, 0x07},
    {9, 49, 52, 0x20, 0x07},
    {9, 53, 53, 0xDD, 0x01},

    {10, 17, 17, 0xDB, 0x0F},
    {10, 18, 25, 0xDB, 0x07},
    {10, 26, 26, 0x20, 0x77},
    {10, 27, 47, 0xDB, 0x07},
    {10, 48, 48, 0xDB, 0x08},
    {10, 49, 52, 0x20, 0x08},
    {10, 53, 53, 0xDB, 0x01},

    {11, 17, 17, 0xDB, 0x0F},
    {11, 18, 18, 0xDB, 0x07},
    {11, 19, 19, 0xDB, 0x7F},
    {11, 20, 25, 0xDB, 0x07},
    {11, 26, 26, 0xFE, 0x71},
    {11, 27, 27, 0x20, 0x71},
    {11, kLabelFirst, kLabelEnd - 1, 0, 0x70, kLabel},
    {11, kLabelEnd, kLabelEnd, 0xFE, 0x71},
    {11, kLabelEnd + 1, kBlockLast, 0xDB, 0x07},
    {11, 48, 48, 0xDB, 0x08},
    {11, 49, 51, 0x20, 0x08},
    {11, 52, 52, 0xDE, 0x01},
    {11, 53, 53, 0xDC, 0x19},
    {11, 54, 54, 0xDD, 0x01},

    {12, 17, 17, 0xDB, 0x0F},
    {12, 18, 18, 0xDB, 0x07},
    {12, 19, 19, 0xDB, 0x7F},
    {12, 20, 47, 0xDB, 0x07},
    {12, 48, 48, 0xDB, 0x08},
    {12, 49, 52, 0x20, 0x08},
    {12, 53, 53, 0xDF, 0x01},

    // The block goes on plainly above the credit; the strip darkens.
    {13, 17, 17, 0xDB, 0x0F},
    {13, 18, 18, 0xDB, 0x07},
    {13, 19, 19, 0xB2, 0x7F},
    {13, 20, 47, 0xDB, 0x07},
    {13, 48, 48, 0xDB, 0x08},

    {14, 17, 17, 0xDB, 0x0F},
    {14, 18, 18, 0xDB, 0x07},
    {14, 19, 19, 0xB1, 0x7F},
    {14, 20, 22, 0xDB, 0x07},
    {14, 23, 35, 0, 0x74, "Dastren Vorel"},
    {14, 36, 47, 0xDB, 0x07},
    {14, 48, 48, 0xDB, 0x08},

    {15, 17, 17, 0xDB, 0x0F},
    {15, 18, 18, 0xDB, 0x07},
    {15, 19, 19, 0xB0, 0x7F},
    {15, 20, 45, 0xDB, 0x07},
    {15, 46, 47, 0x20, 0x77},
    {15, 48, 48, 0xDB, 0x08},

    {16, 17, 17, 0xDB, 0x0F},
    {16, 18, 47, 0xDB, 0x07},
    {16, 48, 48, 0xDB, 0x08},

    {17, 17, 17, 0xDF, 0x07},
    {17, 18, 48, 0xDF, 0x08},
};

// Every span lies on the screen, and a text fills its cells exactly.
constexpr bool spansFit() {
  for (const Span& span : kBlock) {
    if (span.row < 1 || span.row > kScreenRows || span.first < 1 || span.last > kScreenColumns ||
        span.first > span.last + 1)
      return false;
    if (!span.text.empty() && static_cast<int>(span.text.size()) != span.last - span.first + 1)
      return false;
  }
  return true;
}
static_assert(spansFit());

void put(ScreenCells& cells, int column, int row, unsigned char character,
         unsigned char attribute) {
  std::size_t at = 2 * static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1);
  cells[at] = character;
  cells[at + 1] = attribute;
}

void drawLogo(ScreenCells& cells) {
  int row = kLogoRow;
  for (std::string_view line : kLogo) {
    int column = kLogoColumn;
    for (char mark : line) {
      switch (mark) {
        case '#': put(cells, column, row, 0xDB, 0x01); break;
        case '^': put(cells, column, row, 0xDF, 0x01); break;
        case '_': put(cells, column, row, 0xDC, 0x01); break;
        case '@': put(cells, column, row, 0xDB, 0x19); break;
        default: break;  // stays blank
      }
      ++column;
    }
    ++row;
  }
  int column = kCaptionColumn;
  for (char character : kCaption)
    put(cells, column++, kCaptionRow, static_cast<unsigned char>(character), kCaptionAttribute);
}

void drawBlock(ScreenCells& cells) {
  for (const Span& span : kBlock) {
    for (int column = span.first; column <= span.last; ++column) {
      unsigned char character = span.text.empty()
                                    ? span.character
                                    : static_cast<unsigned char>(span.text[column - span.first]);
      put(cells, column, span.row, character, span.attribute);
    }
  }
}

ScreenCells buildPicture() {
  ScreenCells cells{};
  for (std::size_t at = 0; at < cells.size(); at += 2) {
    cells[at] = kBlank;
    cells[at + 1] = kBlankAttribute;
  }
  drawLogo(cells);
  drawBlock(cells);
  return cells;
}

}  // namespace

const ScreenCells& titlePicture() {
  static const ScreenCells picture = buildPicture();
  return picture;
}

}  // namespace quorl
