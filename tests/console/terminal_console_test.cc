// The real console, judged by what a terminal makes of its bytes: they are
// replayed through a terminal emulator and compared cell by cell with the
// in-memory console running the same operations. The terminal's own
// colours stand for the PC's start attribute, light grey on black (0x07).
#include "console/posix_console.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "console/console_scripts.h"
#include "console/title_screen.h"
#include "console/usage_screen.h"
#include "support/cp437_glyphs.h"
#include "support/memory_console.h"
#include "support/pipe_capture.h"
#include "support/pty_run.h"
#include "support/vterm_screen.h"

namespace quorl::testing {
namespace {

using Mode = Console::Mode;
using Script = void (*)(Console&);

std::string bytesOf(Script script, Mode mode, bool finish = false) {
  PipeCapture capture;
  {
    PosixConsole console(capture.fd(), mode);
    script(console);
    if (finish) console.finish();
  }
  return capture.take();
}

void expectSameScreen(const MemoryConsole& memory, const VtermScreen& screen) {
  int mismatches = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      std::string glyph = cp437Glyph(memory.characterAt(column, row));
      int attribute = memory.attributeAt(column, row);
      if (screen.glyphAt(column, row) == glyph && screen.attributeAt(column, row) == attribute &&
          !screen.hasForeignRendition(column, row))
        continue;
      if (++mismatches > 10) continue;  // enough to see the fault
      ADD_FAILURE() << "column " << column << ", row " << row << ": terminal shows \""
                    << screen.glyphAt(column, row) << "\" in " << screen.attributeAt(column, row)
                    << ", expected \"" << glyph << "\" in " << attribute;
    }
  }
  EXPECT_EQ(mismatches, 0) << "terminal screen:\n" << screen.screenText();
  EXPECT_EQ(screen.cursorColumn(), memory.cursorColumn());
  EXPECT_EQ(screen.cursorRow(), memory.cursorRow());
}

void expectSameOnBoth(Script script) {
  MemoryConsole memory(0x07);
  script(memory);
  VtermScreen screen;
  screen.feed(bytesOf(script, Mode::kScreen));
  expectSameScreen(memory, screen);
}

class PosixConsoleScript : public ::testing::TestWithParam<ConsoleScript> {};

TEST_P(PosixConsoleScript, ShowsWhatTheMemoryConsoleHolds) {
  ASSERT_EQ(GetParam().startAttribute, 0x07);
  expectSameOnBoth(GetParam().run);
}

INSTANTIATE_TEST_SUITE_P(Scripts, PosixConsoleScript, ::testing::ValuesIn(consoleScripts()),
                         [](const auto& info) { return std::string(info.param.name); });

struct NamedScript {
  const char* name;
  Script run;
};

const NamedScript kScreens[] = {
    {"UsageScreen", showUsageScreen},
    // The title screen without its pause.
    {"TitlePicture",
     [](Console& c) {
       c.showCells(titlePicture());
       c.moveCursor(50, 18);
     }},
    {"TitlePictureOverTheUsageScreen",
     [](Console& c) {
       showUsageScreen(c);
       c.showCells(titlePicture());
       c.moveCursor(50, 18);
     }},
    {"AllSixteenColours",
     [](Console& c) {
       c.clearScreen();
       for (int colour = 0; colour < 16; ++colour) {
         c.setTextColour(colour);
         c.writeText("Xy");
       }
       c.writeLineEnd();
     }},
    {"FailureLineOnAColouredLine",
     [](Console& c) {
       c.setTextColour(2);
       c.writeText("\xFE");
       c.setTextColour(15);
       c.writeText(" Invalid structure for ");
       c.setTextColour(13);
       c.writeText("LASTCALL.BBS");
     }},
    // Before any clear or cursor move the console cannot know the column;
    // text longer than a row still wraps, by the terminal's own wrap.
    {"LongTextBeforeTheColumnIsKnown",
     [](Console& c) { c.writeText(std::string(100, 'w') + "\x10\x11"); }},
    {"TextScrollingThroughTheWholeScreen",
     [](Console& c) {
       c.clearScreen();
       for (int line = 0; line < 40; ++line) {
         c.setTextColour(line % 16);
         c.writeText(std::string(static_cast<std::size_t>(line * 7 % 95 + 1), 'a' + line % 26));
         if (line % 3 == 0) c.writeLineEnd();
       }
     }},
};

void PrintTo(const NamedScript& script, std::ostream* out) { *out << script.name; }

class PosixConsoleScreen : public ::testing::TestWithParam<NamedScript> {};

TEST_P(PosixConsoleScreen, ShowsWhatTheMemoryConsoleHolds) { expectSameOnBoth(GetParam().run); }

INSTANTIATE_TEST_SUITE_P(Screens, PosixConsoleScreen, ::testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.name); });

// The one place where the two differ, and why it does not matter to the
// program: text that ends exactly at column 80 before the column is known
// leaves the terminal's wrap pending, and a line end then takes the cursor
// one row less far than on a PC. Every screen of the program starts with a
// clear or a cursor move, and the failure lines are short.
TEST(PosixConsoleTest, DeferredWrapOnlyBeforeTheColumnIsKnown) {
  auto script = [](Console& c) {
    c.writeText(std::string(80, 'e'));
    c.writeLineEnd();
    c.writeText("x");
  };
  MemoryConsole memory;
  script(memory);
  EXPECT_EQ(memory.characterAt(1, 3), 'x');
  VtermScreen screen;
  screen.feed(bytesOf(script, Mode::kScreen));
  EXPECT_EQ(screen.glyphAt(1, 2), "x");

  // Once the column is known the console wraps as the PC does.
  auto known = [](Console& c) {
    c.moveCursor(1, 1);
    c.writeText(std::string(80, 'e'));
    c.writeLineEnd();
    c.writeText("x");
  };
  expectSameOnBoth(known);
}

TEST(PosixConsoleTest, ShowsEveryCp437ByteAsItsGlyph) {
  ScreenCells cells{};
  for (std::size_t i = 0; i < cells.size() / 2; ++i) {
    cells[2 * i] = static_cast<unsigned char>(i % 256);
    cells[2 * i + 1] = 0x07;
  }
  VtermScreen screen;
  PipeCapture capture;
  {
    PosixConsole console(capture.fd(), Mode::kScreen);
    console.showCells(cells);
  }
  screen.feed(capture.take());
  for (int byte = 0; byte < 256; ++byte) {
    int column = byte % 80 + 1;
    int row = byte / 80 + 1;
    EXPECT_EQ(screen.glyphAt(column, row), cp437Glyph(static_cast<unsigned char>(byte)))
        << "byte " << byte;
  }
  // The arrows of the usage screen, and the blank of byte 0.
  EXPECT_EQ(screen.glyphAt(17, 1), "►");
  EXPECT_EQ(screen.glyphAt(18, 1), "◄");
  EXPECT_EQ(screen.glyphAt(1, 1), " ");
  EXPECT_EQ(screen.glyphAt(16, 4), "\u00A0");  // 0xFF
}

TEST(PosixConsoleTest, WritesTextAsUtf8Glyphs) {
  std::string text;
  for (int byte = 1; byte < 256; ++byte) text.push_back(static_cast<char>(byte));
  std::string plain = bytesOf(
      [](Console& c) {
        std::string all;
        for (int byte = 1; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
        c.writeText(all);
      },
      Mode::kPlain);
  EXPECT_EQ(plain, cp437ToUtf8(text));
}

// Colours change only where the attribute changes, however big the picture.
TEST(PosixConsoleTest, PaintsWithOneRenditionPerAttributeRun) {
  const ScreenCells& picture = titlePicture();
  int runs = 1;
  for (std::size_t at = 3; at < picture.size(); at += 2)
    if (picture[at] != picture[at - 2]) ++runs;
  std::string bytes = bytesOf([](Console& c) { c.showCells(titlePicture()); }, Mode::kScreen);
  int renditions = 0;
  for (std::size_t at = bytes.find("\x1B["); at != std::string::npos;
       at = bytes.find("\x1B[", at + 2)) {
    std::size_t end = bytes.find_first_not_of("0123456789;", at + 2);
    if (end != std::string::npos && bytes[end] == 'm') ++renditions;
  }
  // One per run, one to put the console's own rendition back, and on a
  // pipe, whose size nobody knows, the reset before the clear.
  EXPECT_LE(renditions, runs + 2);
  EXPECT_GE(renditions, runs);
}

TEST(PosixConsoleModeTest, ChoosesPlainForAPipeAndTerminalForATerminal) {
  PipeCapture capture;
  EXPECT_EQ(PosixConsole(capture.fd()).mode(), Mode::kPlain);
  int master = -1;
  int slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(PosixConsole(slave).mode(), Mode::kScreen);
  close(slave);
  close(master);
}

TEST(PosixConsolePlainTest, UsageScreenIsPlainUtf8Lines) {
  MemoryConsole memory;
  showUsageScreen(memory);
  std::string bytes = bytesOf(showUsageScreen, Mode::kPlain, true);
  EXPECT_EQ(bytes.find('\x1B'), std::string::npos);
  EXPECT_EQ(bytes, plainTextOf(memory.transcript()));
  EXPECT_EQ(bytes.substr(0, bytes.find("\r\n")), "■ QUORL " QUORL_VERSION "ß by Dastren Vorel");
  EXPECT_NE(bytes.find("\r\n          \\──────────┬─────/ \\───┬──────────────/\r\n"),
            std::string::npos);
  EXPECT_NE(bytes.find("\r\n Path & Filename   ◄─┘           └─► Path & Filename\r\n"),
            std::string::npos);
  EXPECT_EQ(bytes.substr(bytes.size() - 4), "\r\n\r\n");
}

TEST(PosixConsolePlainTest, PictureColoursCursorAndPauseWriteNothing) {
  std::string bytes = bytesOf(
      [](Console& c) {
        c.setTextColour(12);
        c.clearScreen();
        c.moveCursor(50, 18);
        c.showCells(titlePicture());
        c.pause(3000);
        c.setTextColour(3);
      },
      Mode::kPlain, true);
  EXPECT_EQ(bytes, "");
}

struct FinishCase {
  const char* name;
  Mode mode;
  Script script;
  const char* finish;  // what finish() adds
};

void nothing(Console&) {}
void cannotOpenLine(Console& c) {
  c.setTextColour(2);
  c.writeText("\xFE");
  c.setTextColour(15);
  c.writeText(" Error opening ");
  c.setTextColour(13);
  c.writeText("LASTCALL.BBS");
}
void titleWithoutPause(Console& c) {
  c.showCells(titlePicture());
  c.moveCursor(50, 18);
}
void textToColumn80(Console& c) {
  c.moveCursor(71, 4);
  c.writeText("0123456789");
}

// The shell's prompt must start on a fresh line in its own colours.
TEST(PosixConsoleFinishTest, EndsAnOpenLineAndResetsColours) {
  const FinishCase cases[] = {
      {"terminal, nothing written", Mode::kScreen, nothing, "\x1B[0m"},
      {"terminal, failure line", Mode::kScreen, cannotOpenLine, "\x1B[0m\r\n"},
      {"terminal, usage screen", Mode::kScreen, showUsageScreen, "\x1B[0m"},
      {"terminal, title picture", Mode::kScreen, titleWithoutPause, "\x1B[0m\r\n"},
      {"terminal, text up to column 80", Mode::kScreen, textToColumn80, "\x1B[0m"},
      {"plain, nothing written", Mode::kPlain, nothing, ""},
      {"plain, failure line", Mode::kPlain, cannotOpenLine, "\r\n"},
      {"plain, usage screen", Mode::kPlain, showUsageScreen, ""},
      {"plain, title picture", Mode::kPlain, titleWithoutPause, ""},
  };
  for (const FinishCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string before = bytesOf(c.script, c.mode);
    std::string after = bytesOf(c.script, c.mode, true);
    ASSERT_EQ(after.substr(0, before.size()), before);
    EXPECT_EQ(after.substr(before.size()), c.finish);
  }
}

TEST(PosixConsoleFinishTest, PromptAfterTheTitleStartsBelowItInDefaultColours) {
  VtermScreen screen;
  screen.feed(bytesOf(titleWithoutPause, Mode::kScreen, true));
  screen.feed("$ ");
  EXPECT_EQ(screen.glyphAt(1, 19), "$");
  EXPECT_EQ(screen.attributeAt(1, 19, 0x07), 0x07);
  EXPECT_EQ(screen.cursorColumn(), 3);
  EXPECT_EQ(screen.cursorRow(), 19);
}

struct FailureCase {
  const char* name;
  Mode mode;
  Script script;
};

void expectWriteFailure(int fd, int error) {
  const FailureCase cases[] = {
      {"plain text", Mode::kPlain, [](Console& c) { c.writeText("x"); }},
      {"plain line end", Mode::kPlain, [](Console& c) { c.writeLineEnd(); }},
      {"terminal colour", Mode::kScreen, [](Console& c) { c.setTextColour(4); }},
      {"terminal clear", Mode::kScreen, [](Console& c) { c.clearScreen(); }},
      {"terminal picture", Mode::kScreen, [](Console& c) { c.showCells(titlePicture()); }},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    PosixConsole console(fd, c.mode);
    c.script(console);
    auto failure = console.takeFailure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->step, Console::Failure::Step::kWrite);
    EXPECT_EQ(failure->error, error);
    EXPECT_FALSE(console.takeFailure());  // given once
  }
  PosixConsole console(fd, Mode::kScreen);
  console.finish();
  EXPECT_TRUE(console.takeFailure());
}

TEST(PosixConsoleFailureTest, ClosedPipeIsAFailedWrite) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old {};
  sigaction(SIGPIPE, &ignore, &old);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  expectWriteFailure(ends[1], EPIPE);
  close(ends[1]);
  sigaction(SIGPIPE, &old, nullptr);
}

TEST(PosixConsoleFailureTest, FullDeviceIsAFailedWrite) {
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  expectWriteFailure(fd, ENOSPC);
  close(fd);
}

// The test's clock: it stands still at `start`, and each sleep of a pause
// is written down and answered from `answers`; once they run out a sleep
// ends at once, or, if the clock holds, waits until the test lets it go.
class TestPauseClock final : public PauseClock {
 public:
  explicit TestPauseClock(timespec start, std::vector<int> answers = {}, bool hold = false)
      : start_(start), answers_(answers.begin(), answers.end()), hold_(hold) {}

  /// What now() gives instead of the time.
  void failNow(int error) { nowError_ = error; }

  int now(timespec* now) override {
    *now = start_;
    return nowError_;
  }
  int sleepUntil(const timespec& deadline) override {
    std::unique_lock<std::mutex> lock(mutex_);
    sleeps_.push_back(deadline);
    if (!answers_.empty()) {
      int answer = answers_.front();
      answers_.pop_front();
      return answer;
    }
    if (!hold_) return 0;
    holding_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    holding_ = false;
    return 0;
  }

  /// Waits until a sleep is being held, or the pause has returned without
  /// one (pauseReturned()); says which.
  bool awaitHeldSleep() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return holding_ || returned_; });
    return holding_;
  }
  /// Ends the sleep being held, and any later one.
  void release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  void pauseReturned() {
    std::lock_guard<std::mutex> lock(mutex_);
    returned_ = true;
    changed_.notify_all();
  }
  std::vector<timespec> sleeps() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleeps_;
  }

 private:
  const timespec start_;
  int nowError_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<int> answers_;
  const bool hold_;
  std::vector<timespec> sleeps_;
  bool holding_ = false;
  bool released_ = false;
  bool returned_ = false;
};

std::string textOf(const timespec& time) {
  return std::to_string(time.tv_sec) + " s " + std::to_string(time.tv_nsec) + " ns";
}

struct SleepCase {
  const char* name;
  Mode mode;
  int milliseconds;
  timespec start;
  std::vector<int> answers;  // what the clock's sleeps give
  int nowError;              // what reading the clock gives
  timespec deadline;         // of every sleep
  std::size_t sleeps;
  std::optional<int> failure;  // the pause's error, if it fails
};

// A pause sleeps to one deadline, its length after the time it began: a
// signal that cuts a sleep short (EINTR) means sleeping again to the same
// point, never a shorter pause nor a longer one; any other failure of the
// clock is the pause's.
TEST(PosixConsolePauseTest, SleepsToItsDeadlineThroughSignals) {
  // clang-format off
  const SleepCase cases[] = {
      {"three signals", Mode::kScreen, 400, {5, 999'000'000}, {EINTR, EINTR, EINTR, 0}, 0,
       {6, 399'000'000}, 4, std::nullopt},
      {"whole seconds", Mode::kScreen, 3000, {100, 0}, {0}, 0, {103, 0}, 1, std::nullopt},
      {"seconds and a carry", Mode::kScreen, 1500, {7, 600'000'000}, {0}, 0, {9, 100'000'000}, 1,
       std::nullopt},
      {"a failed sleep", Mode::kScreen, 3000, {1, 0}, {EINTR, EINVAL}, 0, {4, 0}, 2, EINVAL},
      {"an unreadable clock", Mode::kScreen, 3000, {1, 0}, {}, EPERM, {}, 0, EPERM},
      {"no length", Mode::kScreen, 0, {1, 0}, {}, 0, {}, 0, std::nullopt},
      {"on a pipe", Mode::kPlain, 3000, {1, 0}, {}, 0, {}, 0, std::nullopt},
  };
  // clang-format on
  for (const SleepCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestPauseClock clock(c.start, c.answers);
    clock.failNow(c.nowError);
    PipeCapture capture;
    PosixConsole console(capture.fd(), c.mode, PosixConsole::kNoKeyboard, clock);
    console.pause(c.milliseconds);
    const std::vector<timespec> sleeps = clock.sleeps();
    EXPECT_EQ(sleeps.size(), c.sleeps);
    for (const timespec& sleep : sleeps)
      EXPECT_EQ(textOf(sleep), textOf(c.deadline)) << "a sleep to another point";
    std::optional<Console::Failure> failure = console.takeFailure();
    EXPECT_EQ(failure.has_value(), c.failure.has_value());
    if (failure && c.failure) {
      EXPECT_EQ(failure->step, Console::Failure::Step::kPause);
      EXPECT_EQ(failure->error, *c.failure);
    }
    EXPECT_EQ(capture.take(), "") << "a pause writes nothing";
  }
}

// A terminal to pause on, in the modes a new terminal has (echo on).
struct PausePty {
  int master = -1;
  int slave = -1;
  PausePty() {
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) ADD_FAILURE() << "openpty failed";
  }
  ~PausePty() {
    close(slave);
    close(master);
  }
  termios modes() const {
    termios now{};
    tcgetattr(master, &now);
    return now;
  }
  bool hasInput() const {
    pollfd ready{slave, POLLIN, 0};
    return poll(&ready, 1, 0) == 1;
  }
  // Typing reaches the terminal's input a little later, on the kernel's
  // time: wait for it. (A bound only against a hang, never reached by a
  // line that arrives.)
  bool awaitInput() const {
    pollfd ready{slave, POLLIN, 0};
    return poll(&ready, 1, 60'000) == 1;
  }
};

// A pause on a thread of its own, on a clock the test holds; let go and
// waited for at the end of the test, however it ends.
class PauseOnThread {
 public:
  PauseOnThread(PosixConsole& console, TestPauseClock& clock) : clock_(clock) {
    thread_ = std::thread([&console, &clock] {
      console.pause(600);
      clock.pauseReturned();
    });
  }
  ~PauseOnThread() { join(); }
  void join() {
    clock_.release();
    if (thread_.joinable()) thread_.join();
  }

 private:
  TestPauseClock& clock_;
  std::thread thread_;
};

// While the pause lasts the terminal does not echo, and a line typed into
// it waits unread; at its end the terminal gets its modes back and keeps
// no key typed meanwhile. (A failed sleep returns through the same end; a
// signal that ends the run during the pause is the console pty test's.)
TEST(PosixConsoleKeyboardTest, PauseHidesTypedKeysAndPutsTheModesBack) {
  PausePty pty;
  termios before = pty.modes();
  ASSERT_TRUE(before.c_lflag & ECHO);
  TestPauseClock clock({1, 0}, {}, true);
  PosixConsole console(pty.slave, Mode::kScreen, pty.slave, clock);
  PauseOnThread pausing(console, clock);
  ASSERT_TRUE(clock.awaitHeldSleep()) << "the pause ended without sleeping";
  EXPECT_FALSE(pty.modes().c_lflag & ECHO) << "echo stayed on during the pause";
  ASSERT_EQ(write(pty.master, "xyz\r", 4), 4);
  ASSERT_TRUE(pty.awaitInput()) << "the typed line was taken during the pause";
  pausing.join();
  EXPECT_TRUE(sameModes(pty.modes(), before));
  EXPECT_FALSE(pty.hasInput()) << "keys typed into the pause are left for the shell";
}

// Output not on a terminal, or no keyboard: a pause leaves the terminal's
// modes and what was typed as they are.
TEST(PosixConsoleKeyboardTest, PauseWithoutATerminalLeavesTheKeyboardAlone) {
  PipeCapture capture;
  PausePty pty;
  termios before = pty.modes();
  ASSERT_EQ(write(pty.master, "typed\r", 6), 6);
  ASSERT_TRUE(pty.awaitInput());
  TestPauseClock clock({1, 0});
  struct Case {
    const char* name;
    PosixConsole console;
    std::size_t sleeps;  // the pause's, in all so far
  };
  Case cases[] = {
      {"output to a pipe", PosixConsole(capture.fd(), pty.slave, clock), 0},
      {"no keyboard", PosixConsole(pty.slave, Mode::kScreen, PosixConsole::kNoKeyboard, clock), 1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.console.pause(50);
    EXPECT_EQ(clock.sleeps().size(), c.sleeps);
    EXPECT_TRUE(sameModes(pty.modes(), before));
    EXPECT_TRUE(pty.hasInput());
  }
}

}  // namespace
}  // namespace quorl::testing
