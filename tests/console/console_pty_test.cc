// The built program on a pseudo-terminal of 80 x 25, its output replayed
// through a terminal emulator: what a sysop sees at the end of a run.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "console/title_screen.h"
#include "console/usage_screen.h"
#include "support/cp437_glyphs.h"
#include "support/memory_console.h"
#include "support/pty_run.h"
#include "support/scoped_temp_dir.h"
#include "support/vterm_screen.h"

namespace quorl::testing {
namespace {

// What the console writes when the program ends: default colours, and a
// line end if the cursor was left inside a line.
constexpr std::string_view kFinishAfterOpenLine = "\x1B[0m\r\n";
constexpr std::string_view kFinishAtLineStart = "\x1B[0m";

void expectScreenHolds(const VtermScreen& screen, const MemoryConsole& memory) {
  int mismatches = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      std::string glyph = cp437Glyph(memory.characterAt(column, row));
      int attribute = memory.attributeAt(column, row);
      if (screen.glyphAt(column, row) == glyph && screen.attributeAt(column, row) == attribute)
        continue;
      if (++mismatches <= 10)
        ADD_FAILURE() << "column " << column << ", row " << row << ": \""
                      << screen.glyphAt(column, row) << "\" in "
                      << screen.attributeAt(column, row) << ", expected \"" << glyph
                      << "\" in " << attribute;
    }
  }
  EXPECT_EQ(mismatches, 0) << "screen:\n" << screen.screenText();
}

bool endsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(ProgramOnATerminalTest, SuccessfulRunEndsOnTheTitlePicture) {
  ScopedTempDir dir;
  writeFile(dir.file("LASTCALL.BBS"), readFile(QUORL_SAMPLE_LOG));
  PtyRun run = runInPty(QUORL_BINARY, {dir.file("LASTCALL.BBS"), dir.file("YESTERDY")}, dir.path());
  EXPECT_EQ(run.exitStatus, 0);
  // The picture stays up for its three seconds before the program ends.
  EXPECT_GE(run.elapsed.count(), 3000);

  MemoryConsole memory(0x07);
  memory.showCells(titlePicture());
  memory.moveCursor(50, 18);

  // The screen as it stood during the pause, before the program's exit
  // tidied the line for the shell.
  ASSERT_TRUE(endsWith(run.output, kFinishAfterOpenLine)) << run.output.size();
  VtermScreen screen;
  screen.feed(std::string_view(run.output).substr(0, run.output.size() - kFinishAfterOpenLine.size()));
  expectScreenHolds(screen, memory);
  EXPECT_EQ(screen.cursorColumn(), 50);
  EXPECT_EQ(screen.cursorRow(), 18);

  // After the exit the picture is left as it is, and the shell's prompt
  // starts on the row below it.
  screen.feed(kFinishAfterOpenLine);
  expectScreenHolds(screen, memory);
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_EQ(screen.cursorRow(), 19);
}

struct WrongArguments {
  const char* name;
  std::vector<std::string> arguments;
};

TEST(ProgramOnATerminalTest, WrongArgumentsShowTheUsageScreen) {
  const WrongArguments cases[] = {
      {"none", {}},
      {"one", {"LASTCALL.BBS"}},
      {"three", {"LASTCALL.BBS", "YESTERDY", "extra"}},
  };
  MemoryConsole memory(0x07);
  showUsageScreen(memory);
  for (const WrongArguments& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    PtyRun run = runInPty(QUORL_BINARY, c.arguments, dir.path());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_TRUE(endsWith(run.output, kFinishAtLineStart));
    VtermScreen screen;
    screen.feed(run.output);
    expectScreenHolds(screen, memory);
    EXPECT_EQ(screen.cursorColumn(), memory.cursorColumn());
    EXPECT_EQ(screen.cursorRow(), memory.cursorRow());
    EXPECT_TRUE(listDirectory(dir.path()).empty()) << "no file is created";
  }
}

}  // namespace
}  // namespace quorl::testing
