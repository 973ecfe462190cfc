// The Windows console draws the title picture and the usage screen cell for
// cell as the 80 x 25 PC screen model does: each screen drawn through the
// real console API into a screen buffer of the test's own, read back with
// ReadConsoleOutputW, and compared with the same screen drawn on the
// in-memory console of the other console tests. It needs a console, which
// Wine gives only in a pseudo-terminal: CTest runs it under `script`. The
// pauses' keyboard and clock are the test's own.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/title_screen.h"
#include "console/usage_screen.h"
#include "console/windows_console.h"
#include "support/cp437_glyphs.h"
#include "support/memory_console.h"

namespace quorl::testing {
namespace {

std::string utf8(WCHAR character) {
  std::string out;
  char bytes[8];
  int size =
      ::WideCharToMultiByte(CP_UTF8, 0, &character, 1, bytes, sizeof bytes, nullptr, nullptr);
  out.assign(bytes, static_cast<std::size_t>(size > 0 ? size : 0));
  return out;
}

// A keyboard on which keys come at set moments, on a clock that moves only
// as the console waits, recording when it threw keys away. A key that
// comes while the console waits wakes it; waking takes a millisecond.
class ScriptedKeyboard final : public PauseCalls {
 public:
  static HANDLE handle() { return reinterpret_cast<HANDLE>(0x5A5A); }

  std::vector<ULONGLONG> keysAt;       // when each key is typed, in order
  bool discardFails = false;           // keys that cannot be thrown away
  std::vector<ULONGLONG> discardedAt;  // each discard that found keys waiting
  int discards = 0;

  bool isConsoleInput(HANDLE keyboard) override { return keyboard == handle(); }
  DWORD waitForKey(HANDLE keyboard, DWORD milliseconds) override {
    EXPECT_EQ(keyboard, handle());
    if (waiting()) {
      now_ += 1;
      return WAIT_OBJECT_0;
    }
    // The next key typed before the wait would end wakes it.
    if (typed_ < keysAt.size() && keysAt[typed_] < now_ + milliseconds) {
      now_ = keysAt[typed_];
      return WAIT_OBJECT_0;
    }
    now_ += milliseconds;
    return WAIT_TIMEOUT;
  }
  bool discardKeys(HANDLE keyboard) override {
    EXPECT_EQ(keyboard, handle());
    ++discards;
    if (discardFails) return false;
    if (waiting()) discardedAt.push_back(now_);
    while (typed_ < keysAt.size() && keysAt[typed_] <= now_) ++typed_;
    return true;
  }
  ULONGLONG milliseconds() override { return now_; }
  void sleep(DWORD milliseconds) override {
    ++sleeps_;
    now_ += milliseconds;
  }

  // A key typed by now and not thrown away.
  bool waiting() const { return typed_ < keysAt.size() && keysAt[typed_] <= now_; }
  int sleeps() const { return sleeps_; }

 private:
  ULONGLONG now_ = 0;
  std::size_t typed_ = 0;
  int sleeps_ = 0;
};

class WindowsConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    buffer_ = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                          CONSOLE_TEXTMODE_BUFFER, nullptr);
    ASSERT_NE(buffer_, INVALID_HANDLE_VALUE)
        << "no console (error " << ::GetLastError() << "): run it in a pseudo-terminal";
    CONSOLE_SCREEN_BUFFER_INFO info;
    ASSERT_TRUE(::GetConsoleScreenBufferInfo(buffer_, &info));
    ASSERT_GE(info.srWindow.Right - info.srWindow.Left + 1, kScreenColumns);
    ASSERT_GE(info.srWindow.Bottom - info.srWindow.Top + 1, kScreenRows)
        << "the console's window is smaller than 80 x 25";
  }
  void TearDown() override {
    if (buffer_ != INVALID_HANDLE_VALUE) ::CloseHandle(buffer_);
  }

  // Every cell of the window's 80 x 25 against the model's.
  void expectCells(const MemoryConsole& model) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    ASSERT_TRUE(::GetConsoleScreenBufferInfo(buffer_, &info));
    CHAR_INFO grid[kScreenRows * kScreenColumns];
    SMALL_RECT region{info.srWindow.Left, info.srWindow.Top,
                      static_cast<SHORT>(info.srWindow.Left + kScreenColumns - 1),
                      static_cast<SHORT>(info.srWindow.Top + kScreenRows - 1)};
    ASSERT_TRUE(::ReadConsoleOutputW(buffer_, grid, COORD{kScreenColumns, kScreenRows}, COORD{0, 0},
                                     &region))
        << ::GetLastError();
    int wrong = 0;
    for (int row = 1; row <= kScreenRows; ++row) {
      for (int column = 1; column <= kScreenColumns; ++column) {
        const CHAR_INFO& cell = grid[(row - 1) * kScreenColumns + column - 1];
        std::string want = cp437Glyph(model.characterAt(column, row));
        std::string got = utf8(cell.Char.UnicodeChar);
        unsigned got_attribute = cell.Attributes & 0xFF;
        if ((got != want || got_attribute != model.attributeAt(column, row)) && ++wrong <= 10)
          ADD_FAILURE() << "column " << column << ", row " << row << ": '" << got << "' in "
                        << std::hex << got_attribute << ", not '" << want << "' in "
                        << unsigned{model.attributeAt(column, row)};
      }
    }
    EXPECT_EQ(wrong, 0) << "cells differ";
  }

  // The window's cells right of column 80 and below row 25: blank, in the
  // console's own attribute.
  void expectBlankAroundThePicture(WORD attribute) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    ASSERT_TRUE(::GetConsoleScreenBufferInfo(buffer_, &info));
    int wrong = 0;
    for (SHORT row = info.srWindow.Top; row <= info.srWindow.Bottom; ++row) {
      for (SHORT column = info.srWindow.Left; column <= info.srWindow.Right; ++column) {
        if (column - info.srWindow.Left < kScreenColumns && row - info.srWindow.Top < kScreenRows)
          continue;
        CHAR_INFO cell;
        SMALL_RECT at{column, row, column, row};
        ASSERT_TRUE(::ReadConsoleOutputW(buffer_, &cell, COORD{1, 1}, COORD{0, 0}, &at));
        bool blank = cell.Char.UnicodeChar == L' ' && (cell.Attributes & 0xFF) == attribute;
        if (!blank && ++wrong <= 5)
          ADD_FAILURE() << "window column " << column + 1 << ", row " << row + 1 << " keeps '"
                        << utf8(cell.Char.UnicodeChar) << "' in " << std::hex
                        << (cell.Attributes & 0xFF);
      }
    }
    EXPECT_EQ(wrong, 0);
  }

  // The cursor as a screen position, from the window's top-left corner.
  std::pair<int, int> cursor() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    EXPECT_TRUE(::GetConsoleScreenBufferInfo(buffer_, &info));
    return {info.dwCursorPosition.X - info.srWindow.Left + 1,
            info.dwCursorPosition.Y - info.srWindow.Top + 1};
  }

  WORD attribute() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    EXPECT_TRUE(::GetConsoleScreenBufferInfo(buffer_, &info));
    return info.wAttributes;
  }

  HANDLE buffer_ = INVALID_HANDLE_VALUE;
};

TEST_F(WindowsConsoleTest, TitlePictureCellsAndFinalCursor) {
  // Old output everywhere in the window, which the picture must not keep.
  CONSOLE_SCREEN_BUFFER_INFO info;
  ASSERT_TRUE(::GetConsoleScreenBufferInfo(buffer_, &info));
  DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD done = 0;
  ASSERT_TRUE(::FillConsoleOutputCharacterW(buffer_, L'x', cells, COORD{0, 0}, &done));
  ASSERT_TRUE(::FillConsoleOutputAttribute(buffer_, 0x4E, cells, COORD{0, 0}, &done));
  ASSERT_TRUE(::SetConsoleTextAttribute(buffer_, 0x1E));
  ScriptedKeyboard clock;
  WindowsConsole console(buffer_, INVALID_HANDLE_VALUE, clock);
  ASSERT_EQ(console.mode(), Console::Mode::kScreen);
  showTitleScreen(console);
  EXPECT_EQ(clock.milliseconds(), 3000u) << "the picture's pause";
  MemoryConsole model(0x1E);
  showTitleScreen(model);
  expectCells(model);
  EXPECT_EQ(cursor(), std::make_pair(50, 18));
  expectBlankAroundThePicture(0x1E);
  console.finish();
  EXPECT_FALSE(console.takeFailure());
  EXPECT_EQ(attribute(), 0x1E) << "the console's own attribute is not back";
}

TEST_F(WindowsConsoleTest, UsageScreenCellsInEachStartingAttribute) {
  for (unsigned char start : {0x07, 0x1E, 0x70}) {
    SCOPED_TRACE("starting attribute " + std::to_string(start));
    ASSERT_TRUE(::SetConsoleTextAttribute(buffer_, start));
    WindowsConsole console(buffer_);
    showUsageScreen(console);
    MemoryConsole model(start);
    showUsageScreen(model);
    expectCells(model);
    EXPECT_EQ(cursor(), std::make_pair(model.cursorColumn(), model.cursorRow()));
    console.finish();
    EXPECT_FALSE(console.takeFailure());
    EXPECT_EQ(attribute(), start);
  }
}

TEST_F(WindowsConsoleTest, FailureLineColoursItsPartsAndTheAttributeComesBack) {
  ASSERT_TRUE(::SetConsoleTextAttribute(buffer_, 0x17));
  WindowsConsole console(buffer_);
  console.clearScreen();
  MemoryConsole model(0x17);
  model.clearScreen();
  // The cannot-open line as the driver writes it.
  for (Console* target : {static_cast<Console*>(&console), static_cast<Console*>(&model)}) {
    target->setTextColour(2);
    target->writeText("\xFE");
    target->setTextColour(15);
    target->writeText(" Error opening ");
    target->setTextColour(13);
    target->writeText("LASTCALL.BBS");
  }
  expectCells(model);
  console.finish();
  EXPECT_FALSE(console.takeFailure());
  EXPECT_EQ(attribute(), 0x17);
  EXPECT_EQ(cursor(), std::make_pair(1, 2)) << "no line end after the open line";
}

// Keys typed while the picture shows are thrown away as they come, and the
// last ones at its end, so that none is echoed onto it and none is left
// for the shell: the pause lasts its whole length all the same.
TEST_F(WindowsConsoleTest, KeysTypedDuringAPauseAreThrownAwayAndThePauseLastsItsLength) {
  struct Row {
    const char* what;
    std::vector<ULONGLONG> keysAt;
    std::vector<ULONGLONG> discardedAt;
  };
  const Row rows[] = {
      {"no key", {}, {}},
      {"a key, then another", {500, 1200}, {500, 1200}},
      {"two keys at once", {700, 700}, {700}},
      // Typed as the pause ends: only the discard after the wait finds it.
      {"a key at the very end", {3000}, {3000}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ScriptedKeyboard keyboard;
    keyboard.keysAt = row.keysAt;
    WindowsConsole console(buffer_, ScriptedKeyboard::handle(), keyboard);
    console.pause(3000);
    EXPECT_FALSE(console.takeFailure());
    EXPECT_EQ(keyboard.discardedAt, row.discardedAt);
    EXPECT_FALSE(keyboard.waiting()) << "a key is left for the shell";
    EXPECT_EQ(keyboard.milliseconds(), 3000u);
  }
}

// Keys that cannot be thrown away: the pause sleeps out its length rather
// than waking for the same key again and again.
TEST_F(WindowsConsoleTest, APauseWhoseKeysCannotBeThrownAwaySleepsItsLength) {
  ScriptedKeyboard keyboard;
  keyboard.keysAt = {500};
  keyboard.discardFails = true;
  WindowsConsole console(buffer_, ScriptedKeyboard::handle(), keyboard);
  console.pause(3000);
  EXPECT_EQ(keyboard.discards, 1);
  EXPECT_EQ(keyboard.sleeps(), 1);
  EXPECT_EQ(keyboard.milliseconds(), 3000u);
}

}  // namespace
}  // namespace quorl::testing
