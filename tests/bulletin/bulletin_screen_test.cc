// What the colour bulletins draw: their bytes are played onto a PC text
// screen by decoders written from the terminals' rules, and the cells are
// compared with the layout of the plain-text bulletin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bulletin/bulletin_writer.h"
#include "support/ansi_decoder.h"
#include "support/avatar_decoder.h"
#include "support/cp437_glyphs.h"
#include "support/scoped_temp_dir.h"

namespace quorl {
namespace {

using testing::Cell;
using testing::CellGrid;
using testing::cp437ToUtf8;
using testing::decodeAnsi;
using testing::decodeAvatar;

// ---------------------------------------------------------------------------
// The decoders themselves, on hand-made bytes.

struct CellCheck {
  // Names the case in a failure message.
  const char* what;
  std::string bytes;
  // Counted from 1, as the terminals' own cursor positions are.
  int row, column;
  // The glyph as its CP437 byte and the PC attribute: foreground in the low four bits, with 8 for
  // bright, and background in the high ones. 0x16 is brown (6) on blue (1).
  Cell cell;
};

void expectCell(const CellGrid& grid, const CellCheck& check) {
  SCOPED_TRACE(check.what);
  const Cell cell = grid.at(check.row, check.column);
  // Here and below the attribute is compared as an int so that a failure prints a number and not a
  // character.
  EXPECT_EQ(cell.glyph, check.cell.glyph);
  EXPECT_EQ(int{cell.attribute}, int{check.cell.attribute});
}

TEST(BulletinScreenTest, AnsiDecoderBehavesLikeAPcTerminal) {
  const std::string eighty(80, 'x');
  // ANSI and the PC number their colours differently: red is 31 but PC 4, blue is 34 but PC 1,
  // yellow is 33 but PC 6. Bold adds 8, so ESC[1;31m gives 4 + 8 = 0x0C, and blue with bold still
  // on gives 1 + 8 = 0x09.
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
    const testing::AnsiScreen screen = decodeAnsi(check.bytes);
    // The right cell is not enough: a code the decoder did not know must not slip through beside
    // it.
    EXPECT_TRUE(screen.unknown.empty()) << check.what;
    expectCell(screen.grid, check);
  }
  // After "ab" the cursor is in column 3. That is the column saved, and also where the c lands, as
  // neither code moves it.
  const testing::AnsiScreen saved = decodeAnsi("ab\x1B[s\x1B[?7hc");
  EXPECT_TRUE(saved.askedForWrap);
  EXPECT_EQ(saved.savedColumn, 3);
  EXPECT_EQ(saved.grid.at(1, 3).glyph, 'c');  // saving does not move
  // Codes the decoder does not draw must be reported, one entry each. The bulletin tests rely on
  // this: an empty list is their proof that each code was understood.
  EXPECT_EQ(decodeAnsi("\x1B[5A").unknown.size(), 1u);
  EXPECT_EQ(decodeAnsi("\x1B[u").unknown.size(), 1u);
}

TEST(BulletinScreenTest, AvatarDecoderBehavesLikeAnAvatarTerminal) {
  const std::string eighty(80, 'x');
  // Some literals are split, as in "\x1E" "a", because a hex escape would swallow a following
  // letter from a to f. Counts are bytes: 0x16 is 22 blanks, so the c lands in column 23; 0x52 is
  // 82 signs, 80 on row 1 and 2 on row 2.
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
  for (const CellCheck& check : checks) {
    const testing::AvatarScreen screen = decodeAvatar(check.bytes);
    EXPECT_TRUE(screen.unknown.empty()) << check.what;
    expectCell(screen.grid, check);
  }
  // A 0x16 followed by 0x08 and a repeat that ends before its count must each be reported once,
  // not drawn as something else.
  EXPECT_EQ(decodeAvatar(std::string("\x16\x08\x01\x01", 4)).unknown.size(), 1u);
  EXPECT_EQ(decodeAvatar(std::string("\x19 ", 2)).unknown.size(), 1u);
}

// ---------------------------------------------------------------------------
// The bulletins.

std::string bulletin(const BulletinWriter& writer, const std::vector<CallerColumns>& callers) {
  MemoryOutput out;
  writer.writeHeader(out);
  for (const CallerColumns& c : callers) writer.writeCallerLine(out, c);
  writer.writeFooter(out);
  return out.bytes();
}

CellGrid drawAnsi(const std::vector<CallerColumns>& callers) {
  testing::AnsiScreen screen = decodeAnsi(bulletin(ansiBulletinWriter(), callers));
  // The message after << is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(screen.unknown.empty()) << screen.unknown.front();
  // The layout counts on column 80 wrapping, so the bulletin has to ask for it itself.
  EXPECT_TRUE(screen.askedForWrap);
  return screen.grid;
}

CellGrid drawAvatar(const std::vector<CallerColumns>& callers) {
  testing::AvatarScreen screen = decodeAvatar(bulletin(avatarBulletinWriter(), callers));
  EXPECT_TRUE(screen.unknown.empty()) << screen.unknown.front();
  return screen.grid;
}

/// The calls of the bundled sample log that get a line.
std::vector<CallerColumns> sampleCallers() {
  const std::string log = testing::readFile(QUORL_SAMPLE_LOG);
  std::vector<CallerColumns> callers;
  // Takes whole records only; a tail shorter than kRecordSize is left out.
  for (std::size_t at = 0; at + kRecordSize <= log.size(); at += kRecordSize) {
    CallerRecord record;
    for (std::size_t i = 0; i < kRecordSize; ++i)
      record.bytes[i] = static_cast<unsigned char>(log[at + i]);
    if (record.speed() != 0) callers.push_back(makeCallerColumns(record));
  }
  return callers;
}

/// The plain-text bulletin's line for a caller, without its line end, as
/// it fills an 80-column row.
std::string textRow(const CallerColumns& c) {
  MemoryOutput out;
  textBulletinWriter().writeCallerLine(out, c);
  // Cuts off the CR LF, then pads with blanks to compare with a full screen row.
  std::string line = out.bytes().substr(0, out.bytes().size() - 2);
  line.resize(80, ' ');
  return line;
}

// Puts a dot between letters, none at the ends: n letters fill 2n - 1 cells, so YESTERDAY takes 17
// and CALLERS 13.
std::string dotted(std::string_view letters) {
  std::string text;
  for (char c : letters) {
    if (!text.empty()) text += '\xFA';
    text += c;
  }
  return text;
}

bool isDot(char c) { return c == '\xFA'; }

const std::string kCredit = "[Generated by QUORL v1.1\xE1 by Dastren Vorel]";

struct Drawn {
  // Also tells the formats apart: the tests compare it with ".ANS" to choose the expected colours.
  const char* name;
  CellGrid grid;
};

std::vector<Drawn> bothFormats(const std::vector<CallerColumns>& callers) {
  return {{".ANS", drawAnsi(callers)}, {".AVT", drawAvatar(callers)}};
}

// The columns are inclusive, so "Node" from column 24 ends at 27. Both sides are turned into UTF-8
// to keep line-drawing and accented glyphs readable in a failure message.
void expectText(const CellGrid& grid, int row, int first, const std::string& text) {
  const int last = first + static_cast<int>(text.size()) - 1;
  EXPECT_EQ(cp437ToUtf8(grid.text(row, first, last)), cp437ToUtf8(text))
      << "row " << row << " from column " << first;
}

// Looks at the glyphs alone; a blank in any colour passes.
void expectBlank(const CellGrid& grid, int row, int first, int last) {
  EXPECT_EQ(grid.text(row, first, last), std::string(static_cast<std::size_t>(last - first + 1), ' '))
      << "row " << row << " columns " << first << "-" << last;
}

void expectAttribute(const CellGrid& grid, int row, int first, int last, std::uint8_t attribute) {
  for (int column = first; column <= last; ++column)
    EXPECT_EQ(int{grid.at(row, column).attribute}, int{attribute})
        << "row " << row << " column " << column;
}

// 17 cells from column 23 end at 39 and 13 from column 44 end at 56, which leaves the gaps checked
// here as blank.
TEST(BulletinScreenTest, TitleFillsRowOneFromColumn23) {
  for (const Drawn& drawn : bothFormats(sampleCallers())) {
    SCOPED_TRACE(drawn.name);
    const CellGrid& grid = drawn.grid;
    expectBlank(grid, 1, 1, 22);
    expectText(grid, 1, 23, dotted("YESTERDAY"));
    expectBlank(grid, 1, 40, 43);
    expectText(grid, 1, 44, dotted("CALLERS"));
    expectBlank(grid, 1, 57, 80);
    const bool ansi = drawn.name == std::string(".ANS");
    for (int column = 23; column <= 56; ++column) {
      const Cell cell = grid.at(1, column);
      // The gap between the words is not held to a colour.
      if (cell.glyph == ' ') continue;
      // ANSI: bold red letters, plain red dots. Avatar: all light red.
      const std::uint8_t expected = ansi && isDot(cell.glyph) ? 0x04 : 0x0C;
      EXPECT_EQ(int{cell.attribute}, int{expected}) << "column " << column;
    }
  }
}

TEST(BulletinScreenTest, CreditOnRowTwoFromColumn19) {
  for (const Drawn& drawn : bothFormats(sampleCallers())) {
    SCOPED_TRACE(drawn.name);
    const CellGrid& grid = drawn.grid;
    expectBlank(grid, 2, 1, 18);
    expectText(grid, 2, 19, kCredit);
    // The credit is 43 characters long, so it ends in column 61. Its two brackets are green, and
    // the words between them dark grey.
    const int last = 19 + static_cast<int>(kCredit.size()) - 1;
    expectBlank(grid, 2, last + 1, 80);
    expectAttribute(grid, 2, 19, 19, 0x02);
    expectAttribute(grid, 2, last, last, 0x02);
    const bool ansi = drawn.name == std::string(".ANS");
    for (int column = 20; column < last; ++column) {
      const Cell cell = grid.at(2, column);
      if (cell.glyph != ' ') {
        EXPECT_EQ(int{cell.attribute}, 0x08) << "column " << column;
      } else if (ansi) {
        // Skipped by a cursor move: still the cleared cell.
        EXPECT_EQ(cell, (Cell{' ', 0x07})) << "column " << column;
      } else {
        EXPECT_EQ(int{cell.attribute}, 0x08) << "column " << column;
      }
    }
  }
}

TEST(BulletinScreenTest, RulesFrameTheHeadingsOnRowFour) {
  const std::string headings =
      "        Name           Node Speed   Log-On  Log-Off Times     Location";
  struct Heading {
    int column;
    const char* word;
  };
  const Heading kHeadings[] = {{9, "Name"},     {24, "Node"},  {29, "Speed"},   {37, "Log-On"},
                               {45, "Log-Off"}, {53, "Times"}, {63, "Location"}};
  for (const Drawn& drawn : bothFormats(sampleCallers())) {
    SCOPED_TRACE(drawn.name);
    const CellGrid& grid = drawn.grid;
    // The row above the headings is a double line and the one below them upper half blocks, both
    // blue over the full width.
    EXPECT_EQ(grid.rowText(3), std::string(80, '\xCD'));
    expectAttribute(grid, 3, 1, 80, 0x01);
    std::string row4 = headings;
    row4.resize(80, ' ');
    EXPECT_EQ(grid.rowText(4), row4);
    for (const Heading& heading : kHeadings) {
      const std::string word = heading.word;
      expectText(grid, 4, heading.column, word);
      // A blank just before the word shows that it starts in this column and is not the tail of
      // something longer.
      expectBlank(grid, 4, heading.column - 1, heading.column - 1);
      // Only the words must be white; the colour of the blanks between them is left open.
      expectAttribute(grid, 4, heading.column,
                      heading.column + static_cast<int>(word.size()) - 1, 0x0F);
    }
    EXPECT_EQ(grid.rowText(5), std::string(80, '\xDF'));
    expectAttribute(grid, 5, 1, 80, 0x01);
  }
}

// A run of cells in one colour. The runs of a line follow each other without gaps, so a wrong
// width shifts all those after it.
struct Span {
  std::size_t width;
  std::uint8_t attribute;
};

// Name white, bars blue, Node cyan, Speed grey, log times magenta, Times
// cyan, Location light cyan. The space after each column takes its colour,
// except after Name: ANSI turns blue before that space, Avatar only after.
std::vector<Span> callerSpans(const CallerColumns& c, bool ansi) {
  // The widths come from the caller's own columns. For the full-width caller further down they are
  // 22+1, 2+4, 2+6, 2+6, 2+6, 2+4 and 2+19, together 80.
  return {{c.name.size(), 0x0F},   {1, std::uint8_t(ansi ? 0x01 : 0x0F)},
          {2, 0x01},               {c.node.size() + 1, 0x03},
          {2, 0x01},               {c.speed.size() + 1, 0x07},
          {2, 0x01},               {c.logOn.size() + 1, 0x05},
          {2, 0x01},               {c.logOff.size() + 1, 0x05},
          {2, 0x01},               {c.times.size(), 0x03},
          {2, 0x01},               {c.location.size(), 0x0B}};
}

// Compares the glyphs with the plain-text line first and then walks the runs from column 1. An
// empty column has width 0 and is passed over. Cells after the location are not held to a colour.
void expectCallerRow(const CellGrid& grid, int row, const CallerColumns& c, bool ansi) {
  EXPECT_EQ(cp437ToUtf8(grid.rowText(row)), cp437ToUtf8(textRow(c))) << "row " << row;
  int column = 1;
  for (const Span& span : callerSpans(c, ansi)) {
    const int last = column + static_cast<int>(span.width) - 1;
    expectAttribute(grid, row, column, last, span.attribute);
    column = last + 1;
  }
}

TEST(BulletinScreenTest, EachCallerRowShowsThePlainTextLineInColumnColours) {
  const std::vector<CallerColumns> callers = sampleCallers();
  // Keeps the loop below from passing on an empty or nearly empty sample.
  ASSERT_GT(callers.size(), 3u);
  for (const Drawn& drawn : bothFormats(callers)) {
    SCOPED_TRACE(drawn.name);
    const bool ansi = drawn.name == std::string(".ANS");
    for (std::size_t i = 0; i < callers.size(); ++i) {
      // Needed for the row number below: a line that fills column 80 wraps, and its CR LF would
      // push the later callers one row down. The header takes rows 1 to 5, so caller i is on row 6
      // + i.
      ASSERT_LT(textRow(callers[i]).find_last_not_of(' '), 79u) << "a sample line fills its row";
      expectCallerRow(drawn.grid, 6 + static_cast<int>(i), callers[i], ansi);
    }
  }
}

TEST(BulletinScreenTest, FooterRuleFollowsTheLastCallerAndTheSmileyStartsTheNextRow) {
  struct Case {
    const char* what;
    std::vector<CallerColumns> callers;
    // A caller line leaves bold on (ESC[1;36m, then only ESC[37m), so the
    // ANSI footer's ESC[34m draws light blue after one; plain blue with none.
    std::uint8_t ansiFooter;
  };
  const std::vector<CallerColumns> sample = sampleCallers();
  const Case cases[] = {{"no callers", {}, 0x01},
                        {"one caller", {sample.front()}, 0x09},
                        {"the sample", sample, 0x09}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With no callers the rule is on row 6 itself; with one it is on row 7 and the smiley on row
    // 8.
    const int footer = 6 + static_cast<int>(c.callers.size());
    for (const Drawn& drawn : bothFormats(c.callers)) {
      SCOPED_TRACE(drawn.name);
      const bool ansi = drawn.name == std::string(".ANS");
      // Avatar sets the whole attribute at once, so no bold is left over from a caller line and
      // the rule stays plain blue.
      const std::uint8_t colour = ansi ? c.ansiFooter : 0x01;
      EXPECT_EQ(drawn.grid.rowText(footer), std::string(80, '\xDC'));
      expectAttribute(drawn.grid, footer, 1, 80, colour);
      // The rule's 80th cell wraps, so 0x01 lands as a glyph on the next row.
      EXPECT_EQ(drawn.grid.at(footer + 1, 1), (Cell{'\x01', colour}));
      expectBlank(drawn.grid, footer + 1, 2, 80);
      // Nothing may be drawn below the smiley's row; a short bulletin still counts as a full
      // screen.
      EXPECT_LE(drawn.grid.rows(), std::max(CellGrid::kScreenRows, footer + 1));
      if (ansi) {
        // The closing ESC[6;1H.
        EXPECT_EQ(drawn.grid.cursorRow(), 6);
        EXPECT_EQ(drawn.grid.cursorColumn(), 1);
      } else {
        // Avatar ends without a cursor move, so the cursor stays just after the smiley.
        EXPECT_EQ(drawn.grid.cursorRow(), footer + 1);
        EXPECT_EQ(drawn.grid.cursorColumn(), 2);
      }
    }
  }
}

// Speed, times and log times are fixed here at the width their columns have. The name has to come
// already padded, to 22 characters in the calls below, since nothing here adds the blanks.
CallerColumns columns(std::string_view name, std::string_view node, std::string_view location) {
  return {ByteText(name),    ByteText(node),    ByteText("2400 "),  ByteText("07:02"),
          ByteText("07:31"), ByteText("17  "), ByteText(location)};
}

// A three-digit node and a 19-character location make an 80-byte line: its
// last cell wraps the cursor, and the CR LF then moves one row further.
TEST(BulletinScreenTest, AFullWidthCallerLineLeavesAnEmptyRowBelowIt) {
  const std::vector<CallerColumns> callers = {
      columns("Modem Tester          ", "255", "Kingston upon Thame"),
      columns("Bo                    ", "2", "Oslo")};
  // Checks the premise first: index 79 is the 80th cell, so the line really reaches the edge.
  ASSERT_EQ(textRow(callers[0]).find_last_not_of(' '), 79u);
  for (const Drawn& drawn : bothFormats(callers)) {
    SCOPED_TRACE(drawn.name);
    const bool ansi = drawn.name == std::string(".ANS");
    expectCallerRow(drawn.grid, 6, callers[0], ansi);
    // The wrap has moved the cursor to row 7 and the CR LF to row 8. That puts the second caller
    // on row 8 and the footer on 9, one lower than 6 plus the number of callers.
    expectBlank(drawn.grid, 7, 1, 80);
    expectCallerRow(drawn.grid, 8, callers[1], ansi);
    EXPECT_EQ(drawn.grid.rowText(9), std::string(80, '\xDC'));
  }
}

TEST(BulletinScreenTest, AvatarDrawsTheSameCharactersAsAnsiCellForCell) {
  // No callers, the ordinary sample, and the line that wraps by filling its row.
  const std::vector<std::vector<CallerColumns>> lists = {
      {}, sampleCallers(), {columns("Modem Tester          ", "255", "Kingston upon Thame")}};
  for (const std::vector<CallerColumns>& callers : lists) {
    SCOPED_TRACE(std::to_string(callers.size()) + " callers");
    const CellGrid ansi = drawAnsi(callers);
    const CellGrid avatar = drawAvatar(callers);
    // Goes to the end of the longer grid so that an extra row in either one is noticed. Only
    // glyphs are compared, because the colours differ by design, as in the title's dots and the
    // space after Name.
    const int rows = std::max(ansi.rows(), avatar.rows());
    for (int row = 1; row <= rows; ++row)
      EXPECT_EQ(cp437ToUtf8(avatar.rowText(row)), cp437ToUtf8(ansi.rowText(row))) << "row " << row;
  }
}

}  // namespace
}  // namespace quorl
