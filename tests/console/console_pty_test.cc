// The built program on a pseudo-terminal, its output replayed through a
// terminal emulator: what a sysop sees at the end of a run, whatever the
// terminal's size and whatever is typed meanwhile.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "console/title_screen.h"
#include "console/usage_screen.h"
#include "support/cp437_glyphs.h"
#include "support/memory_console.h"
#include "support/program_run.h"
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
                      << screen.glyphAt(column, row) << "\" in " << screen.attributeAt(column, row)
                      << ", expected \"" << glyph << "\" in " << attribute;
    }
  }
  EXPECT_EQ(mismatches, 0) << "screen:\n" << screen.screenText();
}

bool endsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The title pause is 3 s; where its length is not the point, the program
// runs on a short clock (quick_quorl), and so its pause lasts 30 ms.
constexpr int kQuick = 100;
constexpr int kTitlePause = 3000;

// The program itself, its picture up for the real three seconds.
TEST(ProgramOnATerminalTest, SuccessfulRunEndsOnTheTitlePicture) {
  ScopedTempDir dir;
  writeFile(dir.file("LASTCALL.BBS"), readFile(QUORL_SAMPLE_LOG));
  PtyRun run = runInPty(QUORL_BINARY, {dir.file("LASTCALL.BBS"), dir.file("YESTERDY")}, dir.path());
  EXPECT_EQ(run.exitStatus, 0);
  // The picture stays up for its three seconds before the program ends.
  EXPECT_GE(run.elapsed.count(), kTitlePause);

  MemoryConsole memory(0x07);
  memory.showCells(titlePicture());
  memory.moveCursor(50, 18);

  // The screen as it stood during the pause, before the program's exit
  // tidied the line for the shell.
  ASSERT_TRUE(endsWith(run.output, kFinishAfterOpenLine)) << run.output.size();
  VtermScreen screen;
  screen.feed(
      std::string_view(run.output).substr(0, run.output.size() - kFinishAfterOpenLine.size()));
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
    // Standard error's line follows the console's output on the terminal.
    const std::string diagnostic = "quorl: expected 2 arguments (CALLER-LOG BASE-NAME), got " +
                                   std::to_string(c.arguments.size()) + "; see man quorl\n";
    ASSERT_TRUE(endsWith(run.output, std::string(kFinishAtLineStart) + diagnostic));
    VtermScreen screen;
    screen.feed(std::string_view(run.output).substr(0, run.output.size() - diagnostic.size()));
    expectScreenHolds(screen, memory);
    EXPECT_EQ(screen.cursorColumn(), memory.cursorColumn());
    EXPECT_EQ(screen.cursorRow(), memory.cursorRow());
    EXPECT_TRUE(listDirectory(dir.path()).empty()) << "no file is created";
  }
}

// What is left of an earlier session: every row of the screen full of text
// in colours the shell never reset, and the cursor on the last row.
std::string junkFilling(int columns, int rows) {
  std::string junk = "\x1B[1;33;44m";
  for (int row = 0; row < rows + 10; ++row) {
    if (row > 0) junk += "\r\n";
    for (int column = 0; column < columns; ++column)
      junk += static_cast<char>('a' + (row + column) % 26);
  }
  return junk;
}

// The shell writes the junk and then becomes the program, so that the
// program's output lands on that screen.
std::vector<std::string> afterJunk(const std::string& junk, const ScopedTempDir& dir) {
  return {"-c",
          "printf '%s' \"$1\"; shift; exec \"$@\"",
          "sh",
          junk,
          QUORL_QUICK_BINARY,
          std::to_string(kQuick),
          dir.file("LASTCALL.BBS"),
          dir.file("YESTERDY")};
}

struct TerminalSize {
  int columns;
  int rows;
};

void PrintTo(const TerminalSize& size, std::ostream* out) {
  *out << size.columns << "x" << size.rows;
}

class TitleOnATerminalOfSize : public ::testing::TestWithParam<TerminalSize> {};

// Top left, the picture as far as it fits (on 60 x 20 its first 60 columns
// of its first 20 rows, nothing scrolled); every other cell blank in the
// terminal's own colours; the cursor at 50,18.
TEST_P(TitleOnATerminalOfSize, ShowsThePictureAloneAtTheTopLeft) {
  const TerminalSize size = GetParam();
  ScopedTempDir dir;
  writeFile(dir.file("LASTCALL.BBS"), readFile(QUORL_SAMPLE_LOG));
  PtyOptions options;
  options.columns = size.columns;
  options.rows = size.rows;
  PtyRun run = runInPty("/bin/sh", afterJunk(junkFilling(size.columns, size.rows), dir), dir.path(),
                        options);
  EXPECT_EQ(run.exitStatus, 0);
  ASSERT_TRUE(endsWith(run.output, kFinishAfterOpenLine));

  VtermScreen screen(size.columns, size.rows);
  std::string_view output = run.output;
  screen.feed(output.substr(0, output.size() - kFinishAfterOpenLine.size()));
  const ScreenCells& picture = titlePicture();
  int mismatches = 0;
  for (int row = 1; row <= size.rows; ++row) {
    for (int column = 1; column <= size.columns; ++column) {
      std::string expected = " ";
      bool inPicture = column <= 80 && row <= 25;
      int attribute = 0;
      if (inPicture) {
        std::size_t at = 2 * static_cast<std::size_t>((row - 1) * 80 + column - 1);
        expected = cp437Glyph(picture[at]);
        attribute = picture[at + 1];
      }
      bool right = screen.glyphAt(column, row) == expected &&
                   (inPicture ? screen.attributeAt(column, row) == attribute
                              : screen.hasDefaultColours(column, row));
      if (right || ++mismatches > 10) continue;
      ADD_FAILURE() << "column " << column << ", row " << row << ": \""
                    << screen.glyphAt(column, row) << "\" in " << screen.attributeAt(column, row)
                    << (inPicture ? "" : " (not the terminal's own colours?)") << ", expected \""
                    << expected << "\"";
    }
  }
  EXPECT_EQ(mismatches, 0) << "screen:\n" << screen.screenText();
  EXPECT_EQ(screen.cursorColumn(), 50);
  EXPECT_EQ(screen.cursorRow(), 18);

  // The shell's prompt then starts below the drawing, on row 19.
  screen.feed(kFinishAfterOpenLine);
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_EQ(screen.cursorRow(), 19);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TitleOnATerminalOfSize,
                         ::testing::Values(TerminalSize{120, 40}, TerminalSize{60, 20},
                                           TerminalSize{80, 25}, TerminalSize{100, 20},
                                           TerminalSize{70, 30}),
                         [](const auto& info) {
                           return std::to_string(info.param.columns) + "x" +
                                  std::to_string(info.param.rows);
                         });

// Where the picture's cursor move has arrived, the pause is about to begin.
constexpr std::string_view kPictureDrawn = "\x1B[18;50H";

// Typed into the picture once its pause has begun: a command and Enter.
PtyAction typingIntoThePause() {
  PtyAction typing;
  typing.after = kPictureDrawn;
  typing.echoOff = true;
  typing.inPause = true;
  typing.keys = "xyz\r";
  return typing;
}

// The moment the line typed has reached the program's terminal, in the
// middle of its held pause.
PtyAction onceTheLineHasArrived() {
  PtyAction action;
  action.lineWaiting = true;
  return action;
}

// A sysop types a command into the picture: it is not shown, the pause
// lasts until the test ends it (the keys do not cut it short), the shell's
// next read gets nothing of it, and the terminal's modes are as before.
TEST(ProgramOnATerminalTest, KeysTypedDuringThePauseGoNowhere) {
  ScopedTempDir dir;
  writeFile(dir.file("LASTCALL.BBS"), readFile(QUORL_SAMPLE_LOG));
  PtyOptions options;
  options.raw = false;
  options.heldPause = true;
  PtyAction ending = onceTheLineHasArrived();
  ending.endPause = true;
  options.actions = {typingIntoThePause(), ending};
  // Keys the program left would be waiting for the shell's read at once.
  PtyRun run = runInPty(
      "/bin/bash",
      {"-c",
       "\"$0\" \"$@\"; echo \"status $?\"; if read -t 0; then read -r x; else x=; fi; "
       "echo \"got[$x]\"",
       QUORL_QUICK_BINARY, std::to_string(kQuick), dir.file("LASTCALL.BBS"), dir.file("YESTERDY")},
      dir.path(), options);
  EXPECT_EQ(run.exitStatus, 0);
  ASSERT_EQ(run.outputAtAction.size(), 2u) << "the typed line never waited in the pause";
  // The program ended only once the test had ended its pause.
  EXPECT_GE(run.output.find("status 0"), run.outputAtAction[1]);
  EXPECT_NE(run.output.find("got[]"), std::string::npos)
      << run.output.substr(run.output.size() - std::min<std::size_t>(run.output.size(), 40));
  EXPECT_EQ(run.output.find("xyz"), std::string::npos) << "typed keys were echoed or read";
  EXPECT_TRUE(sameModes(run.modesBefore, run.modesAfter));

  // The picture as it was drawn, with the shell's two lines below it.
  MemoryConsole memory(0x07);
  memory.showCells(titlePicture());
  memory.moveCursor(50, 18);
  memory.writeLineEnd();
  memory.writeText("status 0");
  memory.writeLineEnd();
  memory.writeText("got[]");
  memory.writeLineEnd();
  VtermScreen screen;
  screen.feed(run.output);
  expectScreenHolds(screen, memory);
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_EQ(screen.cursorRow(), 21);
}

// Started in the background (`quorl ... &`), the program must not touch the
// terminal's modes: that would stop it (SIGTTOU) before its pause. It runs
// to the end of the pause, which the test ends once it has begun.
TEST(ProgramOnATerminalTest, InTheBackgroundRunsToTheEnd) {
  ScopedTempDir dir;
  writeFile(dir.file("LASTCALL.BBS"), readFile(QUORL_SAMPLE_LOG));
  PtyOptions options;
  options.raw = false;
  options.heldPause = true;
  PtyAction ending;
  ending.after = kPictureDrawn;
  ending.inPause = true;
  ending.endPause = true;
  options.actions = {ending};
  PtyRun run =
      runInPty("/bin/bash",
               {"-c", "set -m; \"$0\" \"$@\" & wait $!; echo \"status $?\"", QUORL_QUICK_BINARY,
                std::to_string(kQuick), dir.file("LASTCALL.BBS"), dir.file("YESTERDY")},
               dir.path(), options);
  EXPECT_NE(run.output.find("status 0"), std::string::npos)
      << run.output.substr(run.output.size() - std::min<std::size_t>(run.output.size(), 60));
  ASSERT_EQ(run.outputAtAction.size(), 1u) << "the pause never began";
  EXPECT_GE(run.output.find("status 0"), run.outputAtAction[0]) << "the pause was cut short";
  EXPECT_TRUE(sameModes(run.modesBefore, run.modesAfter));
}

struct Stop {
  const char* name;
  std::string keys;  // typed after the line
  int signal;        // then sent to the program
};

void PrintTo(const Stop& stop, std::ostream* out) { *out << stop.name; }

class StopDuringThePause : public ::testing::TestWithParam<Stop> {};

// A signal during the pause ends the program at once, with status 0 (the
// bulletins are all in place), leaves the terminal's modes as they were,
// and no typed key shows. The pause is held: nothing but the stop ends it.
TEST_P(StopDuringThePause, PutsTheTerminalModesBack) {
  const Stop& stop = GetParam();
  ScopedTempDir dir;
  writeFile(dir.file("LASTCALL.BBS"), readFile(QUORL_SAMPLE_LOG));
  PtyOptions options;
  options.raw = false;
  options.heldPause = true;
  // The stop once the line typed has reached the program's terminal.
  PtyAction stopping = onceTheLineHasArrived();
  stopping.keys = stop.keys;
  stopping.signal = stop.signal;
  options.actions = {typingIntoThePause(), stopping};
  PtyRun run = runInPty(QUORL_QUICK_BINARY,
                        {std::to_string(kQuick), dir.file("LASTCALL.BBS"), dir.file("YESTERDY")},
                        dir.path(), options);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.outputAtAction.size(), 2u) << "the typed line never waited in the pause";
  EXPECT_TRUE(sameModes(run.modesBefore, run.modesAfter));
  EXPECT_EQ(run.output.find("xyz"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopDuringThePause,
                         ::testing::Values(Stop{"SIGTERM", "", SIGTERM}, Stop{"SIGINT", "", SIGINT},
                                           Stop{"SIGHUP", "", SIGHUP}, Stop{"CtrlC", "\x03", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Run from a scheduler with a terminal on standard input only (a redirected
// cron job, `quorl ... > log`): no picture and no pause, so nothing typed
// there is thrown away and the terminal's modes are never changed.
TEST(ProgramOnATerminalTest, OutputNotATerminalLeavesTheKeyboardAlone) {
  ScopedTempDir dir;
  writeFile(dir.file("LASTCALL.BBS"), readFile(QUORL_SAMPLE_LOG));
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios before{};
  ASSERT_EQ(tcgetattr(master, &before), 0);
  ASSERT_EQ(write(master, "typed ahead\r", 12), 12);

  ChildSetup setup;
  setup.standardInput = slave;
  ChildOutcome outcome =
      runChild(QUORL_BINARY, {dir.file("LASTCALL.BBS"), dir.file("YESTERDY")}, setup);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.out, "");

  termios after{};
  ASSERT_EQ(tcgetattr(master, &after), 0);
  EXPECT_TRUE(sameModes(before, after));
  pollfd ready{slave, POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 0), 1) << "the typed line was thrown away";
  char line[64] = {};
  EXPECT_EQ(read(slave, line, sizeof line), 12);
  EXPECT_STREQ(line, "typed ahead\n");
  close(slave);
  close(master);
}

}  // namespace
}  // namespace quorl::testing
