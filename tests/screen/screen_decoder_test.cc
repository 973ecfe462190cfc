// The decoders on hand-made bytes: what they draw, and that no input, cut
// anywhere or hostile, breaks them or makes them grow without bound.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "screen/ansi_decoder.h"
#include "screen/avatar_decoder.h"
#include "screen/screen_decoder.h"

namespace quorl {
namespace {

// After bytes are decoded whole, the cell at row and column, both counted from 1, must equal cell;
// what names the case in a failure.
struct CellCheck {
  const char* what;
  std::string bytes;
  int row, column;
  Cell cell;
};

// Glyph and attribute are compared apart, so a failure tells which one differs. Going through int
// prints the attribute as a plain number, not a character.
void expectCell(const CellGrid& grid, const CellCheck& check) {
  SCOPED_TRACE(check.what);
  const Cell cell = grid.at(check.row, check.column);
  EXPECT_EQ(cell.glyph, check.cell.glyph);
  EXPECT_EQ(int{cell.attribute}, int{check.cell.attribute});
}

// Expected attributes are background times 16, plus 8 for bold, plus the foreground in PC order.
// So 44;33 is blue 1 and brown 6, giving 0x16, and 1;36 followed by 37 and 34 ends at blue 1 with
// bold still on, giving 0x09. In the full-row cases the 80th character already puts the cursor at
// row 2, column 1, so the CR LF behind it moves on to row 3.
TEST(ScreenDecoderTest, AnsiBehavesLikeAPcTerminal) {
  const std::string eighty(80, 'x');
  const CellCheck checks[] = {
      {"plain text starts at the home cell in grey", "ab", 1, 2, {'b', 0x07}},
      {"column 80 wraps at once", eighty + "y", 2, 1, {'y', 0x07}},
      {"so CR LF after a full row leaves a blank row", eighty + "\r\ny", 3, 1, {'y', 0x07}},
      {"cursor forward stops at column 80", "\x1B[200Cz", 1, 80, {'z', 0x07}},
      {"one column forward by default", "a\x1B[Cb", 1, 3, {'b', 0x07}},
      {"position row;col", "\x1B[3;7Hq", 3, 7, {'q', 0x07}},
      {"missing parameters are 1", "zz\x1B[;5Hq\x1B[Hp", 1, 1, {'p', 0x07}},
      {"missing row is 1", "\x1B[;5Hq", 1, 5, {'q', 0x07}},
      {"bold red is light red", "\x1B[1;31mr", 1, 1, {'r', 0x0C}},
      {"0 resets bold", "\x1B[1;31m\x1B[0;31mr", 1, 1, {'r', 0x04}},
      {"bold black is dark grey", "\x1B[1;30mg", 1, 1, {'g', 0x08}},
      {"bold survives a colour change", "\x1B[1;36m\x1B[37m\x1B[34mb", 1, 1, {'b', 0x09}},
      {"ANSI yellow is PC brown", "\x1B[33my", 1, 1, {'y', 0x06}},
      {"background", "\x1B[44;33mb", 1, 1, {'b', 0x16}},
      {"empty m resets", "\x1B[1;35m\x1B[mn", 1, 1, {'n', 0x07}},
      {"clear fills with the current colours", "abc\x1B[44m\x1B[2J", 1, 2, {' ', 0x17}},
      {"clear homes the cursor", "abc\x1B[2Jd", 1, 1, {'d', 0x07}},
      {"CR goes to column 1", "abc\rd", 1, 1, {'d', 0x07}},
      {"LF goes down only", "abc\nd", 2, 4, {'d', 0x07}},
      {"0x01 is a glyph", "\x01", 1, 1, {'\x01', 0x07}},
  };
  for (const CellCheck& check : checks) {
    const AnsiScreen screen = decodeAnsi(check.bytes);
    EXPECT_TRUE(screen.unknown.empty()) << check.what;
    expectCell(screen.grid, check);
  }
  // After ab the cursor is at column 3, which ESC[s must record. The c lands in that same column,
  // so ESC[?7h must not draw or move either.
  const AnsiScreen saved = decodeAnsi("ab\x1B[s\x1B[?7hc");
  EXPECT_TRUE(saved.askedForWrap);
  EXPECT_EQ(saved.savedColumn, 3);
  EXPECT_EQ(saved.grid.at(1, 3).glyph, 'c');  // saving does not move
  EXPECT_EQ(decodeAnsi("\x1B[5A").unknown.count(), 1u);
  EXPECT_EQ(decodeAnsi("\x1B[u").unknown.count(), 1u);
}

// Some literals are split because a hex escape takes in every hex digit after it: the a behind
// \x1E would become part of the number. Repeat counts set the expected cells: 0x16 is 22 blanks,
// so c stands in column 23, and 0x52 is 82 signs, 80 on row 1 and two on row 2.
TEST(ScreenDecoderTest, AvatarBehavesLikeAnAvatarTerminal) {
  const std::string eighty(80, 'x');
  // clang-format off
  const CellCheck checks[] = {
      {"attribute code", std::string("\x16\x01\x1E" "a"), 1, 1, {'a', 0x1E}},
      {"repeat code", std::string("\x19" "-\x03" "b"), 1, 4, {'b', 0x07}},
      // A count of 0x16 is a count, not an attribute code.
      {"repeat count is never a code", std::string("\x19 \x16" "c"), 1, 23, {'c', 0x07}},
      {"repeated byte is a glyph", std::string("\x19\x16\x02"), 1, 2, {'\x16', 0x07}},
      {"repeat wraps at the edge", std::string("\x19=\x52"), 2, 2, {'=', 0x07}},
      {"column 80 wraps at once", eighty + "\r\ny", 3, 1, {'y', 0x07}},
      {"clear fills in the current attribute", std::string("ab\x16\x01\x70\x0C"), 1, 1,
       {' ', 0x70}},
      {"clear homes", std::string("ab\x0C" "d"), 1, 1, {'d', 0x07}},
      {"0x01 is a glyph", std::string("\x01"), 1, 1, {'\x01', 0x07}},
      {"CR LF", std::string("ab\r\nc"), 2, 1, {'c', 0x07}},
  };
  // clang-format on
  for (const CellCheck& check : checks) {
    const AvatarScreen screen = decodeAvatar(check.bytes);
    EXPECT_TRUE(screen.unknown.empty()) << check.what;
    expectCell(screen.grid, check);
  }
  // 0x16 followed by 0x08 is one unknown code; the two 0x01 bytes behind it must not add to the
  // count.
  EXPECT_EQ(decodeAvatar(std::string("\x16\x08\x01\x01", 4)).unknown.count(), 1u);
  EXPECT_EQ(decodeAvatar(std::string("\x19 ", 2)).unknown.count(), 1u);
}

// The twelve bytes are nine characters, CR LF and b. Codes that ANSI or Avatar would obey, such as
// ESC[2J, 0x0C and 0x16, must take cells here, so columns 1 to 9 read back unchanged.
TEST(ScreenDecoderTest, TextDrawsEveryByteButCrAndLf) {
  TextDecoder decoder;
  decoder.feed(std::string("a\x1B[2J\x0C\x16\x01\x19\r\nb", 12));
  decoder.finish();
  const CellGrid& grid = decoder.screen().grid;
  EXPECT_EQ(grid.text(1, 1, 9), std::string("a\x1B[2J\x0C\x16\x01\x19"));
  EXPECT_EQ(grid.at(2, 1), (Cell{'b', 0x07}));
  EXPECT_TRUE(decoder.screen().unknown.empty());
}

// A text line of 80 characters and its CR LF fill one row; only an 81st
// character goes on to the next row.
TEST(ScreenDecoderTest, TextLinesOfEightyFillOneRow) {
  const std::string eighty(80, 'x');
  // After 80 characters the cursor must still wait on row 1: CR returns to column 1 of that row,
  // LF goes down but stays at column 80, and only a further character wraps. ANSI and Avatar
  // differ: there the same 80 characters and CR LF leave a blank row.
  const CellCheck checks[] = {
      {"80 and CR LF", eighty + "\r\ny", 2, 1, {'y', 0x07}},
      {"81st character", eighty + "y", 2, 1, {'y', 0x07}},
      {"80 and CR", eighty + "\ry", 1, 1, {'y', 0x07}},
      {"80 and LF", eighty + "\ny", 2, 80, {'y', 0x07}},
  };
  for (const CellCheck& check : checks) {
    TextDecoder decoder;
    decoder.feed(check.bytes);
    decoder.finish();
    expectCell(decoder.screen().grid, check);
  }
}

// Codes cut short by the end of the file are counted, never drawn and never
// waited for; what came before them stays drawn.
TEST(ScreenDecoderTest, CodesCutShortAtTheEndAreUnknown) {
  struct Case {
    const char* what;
    ScreenFormat format;
    std::string bytes;
    std::size_t unknown;
  };
  const Case cases[] = {
      {"lone ESC", ScreenFormat::kAnsi, "ab\x1B", 1},
      {"ESC[ without a final byte", ScreenFormat::kAnsi, "ab\x1B[", 1},
      {"ESC[ with parameters only", ScreenFormat::kAnsi, "ab\x1B[1;3", 1},
      {"private mode cut", ScreenFormat::kAnsi, "ab\x1B[?", 1},
      {"attribute code alone", ScreenFormat::kAvatar, "ab\x16", 1},
      {"attribute code without its attribute", ScreenFormat::kAvatar, "ab\x16\x01", 1},
      {"repeat code alone", ScreenFormat::kAvatar, "ab\x19", 1},
      {"repeat code without its count", ScreenFormat::kAvatar, "ab\x19x", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<ScreenDecoder> decoder = makeScreenDecoder(c.format);
    decoder->feed(c.bytes);
    decoder->finish();
    const DecodedScreen& screen = decoder->screen();
    EXPECT_EQ(screen.unknown.count(), c.unknown);
    // Column 3 must still be blank with the cursor waiting there, which shows that no byte of the
    // cut code was drawn, not even by finish().
    EXPECT_EQ(screen.grid.text(1, 1, 3), "ab ");
    EXPECT_EQ(screen.grid.cursorColumn(), 3);
  }
}

// A file read in blocks splits codes anywhere: every split draws the same.
TEST(ScreenDecoderTest, InputInPiecesDrawsWhatItDrawsWhole) {
  // The ANSI and Avatar inputs end inside a code, so finish() is compared too. The Avatar bytes
  // also hold 0x16 as a repeat count right before a real 0x16 code, and 0x0C as an attribute; a
  // decoder that lost its place at a cut would misread them.
  struct Case {
    ScreenFormat format;
    std::string bytes;
  };
  // clang-format off
  const Case cases[] = {
      {ScreenFormat::kAnsi, "\x1B[?7h\x1B[40m\x1B[2J\x1B[22C\x1B[0;1;31mY\x1B[0;31m\xFA\x1B[s"
                            "\x1B[2;19H\x1B[1;36mx\x1B[37m\r\n\x1B[5Az\x1B"},
      {ScreenFormat::kAvatar, std::string("\x0C\x16\x01\x0F\x19 \x16\x16\x01\x0CY\xFA"
                                          "\x16\x08\x01\x19=\x52\r\nz\x19")},
      {ScreenFormat::kText, "a\r\nb\x1B[0m"},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::unique_ptr<ScreenDecoder> whole = makeScreenDecoder(c.format);
    whole->feed(c.bytes);
    whole->finish();
    // Pieces of one byte cut between every two bytes. Even pieces of seven must split the nine
    // bytes of ESC[0;1;31m, so no size leaves all the ANSI codes whole.
    for (std::size_t piece = 1; piece <= 7; ++piece) {
      SCOPED_TRACE(::testing::Message()
                   << "format " << static_cast<int>(c.format) << ", pieces of " << piece);
      std::unique_ptr<ScreenDecoder> cut = makeScreenDecoder(c.format);
      for (std::size_t at = 0; at < c.bytes.size(); at += piece)
        cut->feed(std::string_view(c.bytes).substr(at, piece));
      cut->finish();
      const CellGrid& a = whole->screen().grid;
      const CellGrid& b = cut->screen().grid;
      ASSERT_EQ(a.rows(), b.rows());
      for (int row = 1; row <= a.rows(); ++row)
        for (int column = 1; column <= CellGrid::kColumns; ++column)
          ASSERT_EQ(a.at(row, column), b.at(row, column)) << row << "," << column;
      EXPECT_EQ(a.cursorRow(), b.cursorRow());
      EXPECT_EQ(a.cursorColumn(), b.cursorColumn());
      EXPECT_EQ(whole->screen().unknown.count(), cut->screen().unknown.count());
      EXPECT_EQ(whole->screen().unknown.kept(), cut->screen().unknown.kept());
    }
  }
}

// Hostile numbers and runs: huge parameters are clamped to the screen,
// endless parameter lists and unknown codes keep only a little of
// themselves.
TEST(ScreenDecoderTest, HostileAnsiStaysWithinBounds) {
  // A number this long fits no integer type, so it has to be limited as its digits are read. The
  // row ends one below the cap, where drawing moves the cursor but stores nothing.
  std::string digits(100000, '9');
  const AnsiScreen far = decodeAnsi("\x1B[" + digits + ";" + digits + "Hx\x1B[" + digits + "Cy");
  EXPECT_EQ(far.grid.cursorRow(), CellGrid::kMaxRows + 1);
  EXPECT_TRUE(far.grid.clipped());
  EXPECT_LE(far.grid.rows(), CellGrid::kMaxRows);

  std::string many = "\x1B[31;";
  // 31 gives red 4 and the 1s add bold 8, which makes 0x0C. Were the 32 at the far end obeyed, the
  // cell would be green 2 plus 8, 0x0A.
  for (int i = 0; i < 10000; ++i) many += "1;";
  const AnsiScreen listed = decodeAnsi(many + "32mr");
  EXPECT_EQ(listed.grid.at(1, 1), (Cell{'r', 0x0C}));  // the first 16 count, not the 32

  std::string unknown;
  // Each code is 103 bytes long. All 1000 must be counted, though only kKept texts are stored,
  // each cut to kKeptLength.
  for (int i = 0; i < 1000; ++i) unknown += "\x1B[" + digits.substr(0, 100) + "A";
  const AnsiScreen skipped = decodeAnsi(unknown);
  EXPECT_EQ(skipped.unknown.count(), 1000u);
  EXPECT_EQ(skipped.unknown.kept().size(), UnknownCodes::kKept);
  for (const std::string& code : skipped.unknown.kept())
    EXPECT_LE(code.size(), UnknownCodes::kKeptLength);
}

}  // namespace
}  // namespace quorl
