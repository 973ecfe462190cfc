// The built quorl-view on pseudo-terminals of several widths, its output
// replayed through a terminal emulator: the grid at the left in its
// colours, nothing beside it, the colours reset after it.
#include <gtest/gtest.h>

#include <string>

#include "support/cp437_glyphs.h"
#include "support/pty_run.h"
#include "support/vterm_screen.h"
#include "viewer/viewer_support.h"

namespace quorl::testing {
namespace {

class ViewerOnATerminal : public ::testing::TestWithParam<int> {};

TEST_P(ViewerOnATerminal, ShowsTheGridAtTheLeftInItsColours) {
  const int columns = GetParam();
  const int rows = 25;
  const SampleBulletins& sample = SampleBulletins::get();
  for (const char* extension : {".ANS", ".AVT", ".ASC"}) {
    SCOPED_TRACE(::testing::Message() << extension << " at " << columns << " columns");
    const std::string path = sample.path(extension);
    PtyRun run = runInPty(QUORL_VIEW_BINARY, {path}, "", columns, rows);
    EXPECT_EQ(run.exitStatus, 0);
    VtermScreen screen(columns, rows);
    // Something on the screen before, which the rows must not depend on.
    screen.feed("\x1B[44mold output");
    screen.feed("\r\n");
    const int top = screen.cursorRow();
    screen.feed(run.output);

    const CellGrid grid = decodedGrid(path);
    const int drawn = grid.lastDrawnRow();
    ASSERT_EQ(drawn, 18);
    int mismatches = 0;
    for (int row = 1; row <= drawn; ++row) {
      for (int column = 1; column <= columns; ++column) {
        std::string want = " ";
        bool ok;
        if (column <= CellGrid::kColumns) {
          Cell cell = grid.at(row, column);
          want = cp437Glyph(static_cast<unsigned char>(cell.glyph));
          ok = screen.glyphAt(column, top + row - 1) == want &&
               screen.attributeAt(column, top + row - 1) == cell.attribute &&
               !screen.hasDefaultColours(column, top + row - 1) &&
               !screen.hasForeignRendition(column, top + row - 1);
        } else {
          ok = screen.glyphAt(column, top + row - 1) == " " &&
               screen.hasDefaultColours(column, top + row - 1);
        }
        if (!ok && ++mismatches <= 10)
          ADD_FAILURE() << "row " << row << ", column " << column << ": \""
                        << screen.glyphAt(column, top + row - 1) << "\" in "
                        << screen.attributeAt(column, top + row - 1) << ", expected \"" << want
                        << "\"";
      }
    }
    EXPECT_EQ(mismatches, 0) << screen.screenText();
    // The cursor waits below the picture, and what comes next is in the
    // terminal's own colours.
    EXPECT_EQ(screen.cursorRow(), top + drawn);
    EXPECT_EQ(screen.cursorColumn(), 1);
    screen.feed("$");
    EXPECT_TRUE(screen.hasDefaultColours(1, top + drawn));
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, ViewerOnATerminal, ::testing::Values(80, 132),
                         [](const auto& info) { return std::to_string(info.param) + "Columns"; });

TEST(ViewerOnANarrowTerminal, SaysSoAndDrawsNothing) {
  PtyRun run = runInPty(QUORL_VIEW_BINARY, {SampleBulletins::get().path(".ANS")}, "", 60, 25);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.output, "quorl-view: the terminal is 60 columns wide; a bulletin needs 80\n");
}

}  // namespace
}  // namespace quorl::testing
