// The Windows console draws the title picture and the usage screen cell for
// cell as the 80 x 25 PC screen model does: each screen drawn through the
// real console API into a screen buffer of the test's own, read back with
// ReadConsoleOutputW, and compared with the same screen drawn on the
// in-memory console of the other console tests. It needs a console, which
// Wine gives only in a pseudo-terminal: CTest runs it under `script`.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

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
  WindowsConsole console(buffer_);
  ASSERT_EQ(console.mode(), Console::Mode::kScreen);
  showTitleScreen(console);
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

}  // namespace
}  // namespace quorl::testing
