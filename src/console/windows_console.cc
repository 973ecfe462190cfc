#include "console/windows_console.h"

#include "io/io_failure.h"
#include "screen/cp437.h"

namespace quorl {
namespace {

[[noreturn]] void failWith(Operation operation, DWORD error) {
  throw IoFailure{Subject::kConsole, operation, static_cast<int>(error)};
}

// Writes all of `text` through `write` (WriteConsoleW or WriteFile), which
// may take less than it is given.
template <typename Char, typename Write>
void writeAll(const std::basic_string<Char>& text, Write write) {
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    if (!write(text.data() + done, static_cast<DWORD>(text.size() - done), &written)) {
      DWORD error = ::GetLastError();
      failWith(Operation::kConsoleWrite, error == 0 ? ERROR_GEN_FAILURE : error);
    }
    if (written == 0) failWith(Operation::kConsoleWrite, 0);
    done += written;
  }
}

}  // namespace

WindowsConsole::WindowsConsole(HANDLE output) : output_(output), mode_(Mode::kPlain) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (::GetConsoleScreenBufferInfo(output_, &info)) {
    mode_ = Mode::kConsole;
    originalAttribute_ = info.wAttributes;
    attribute_ = info.wAttributes & 0xFF;
  }
}

void WindowsConsole::setTextColour(int colour) {
  attribute_ = static_cast<WORD>((attribute_ & 0x70) | (colour & 0x0F));
  if (mode_ == Mode::kPlain) return;
  if (!::SetConsoleTextAttribute(output_, attribute_)) fail();
}

void WindowsConsole::clearScreen() {
  if (mode_ == Mode::kPlain) return;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(output_, &info)) fail();
  // The whole buffer, as CLS does, so no old output is left to scroll back to.
  DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD done = 0;
  COORD home{0, 0};
  if (!::FillConsoleOutputCharacterW(output_, L' ', cells, home, &done) ||
      !::FillConsoleOutputAttribute(output_, attribute_, cells, home, &done) ||
      !::SetConsoleCursorPosition(output_, home))
    fail();
  lineOpen_ = false;
}

void WindowsConsole::moveCursor(int column, int row) {
  if (mode_ == Mode::kPlain) return;
  COORD origin = windowOrigin();
  COORD at{static_cast<SHORT>(origin.X + column - 1), static_cast<SHORT>(origin.Y + row - 1)};
  if (!::SetConsoleCursorPosition(output_, at)) fail();
  lineOpen_ = column != 1;
}

void WindowsConsole::writeText(std::string_view bytes) {
  if (bytes.empty()) return;
  if (mode_ == Mode::kPlain) {
    std::string out;
    for (char byte : bytes) appendCp437Glyph(out, static_cast<unsigned char>(byte));
    writePlain(out);
  } else {
    std::wstring out;
    for (char byte : bytes)
      out.push_back(static_cast<wchar_t>(cp437CodePoint(static_cast<unsigned char>(byte))));
    writeWide(out);
  }
  lineOpen_ = true;
}

void WindowsConsole::writeLineEnd() {
  if (mode_ == Mode::kPlain) {
    writePlain("\r\n");
  } else {
    writeWide(L"\r\n");
  }
  lineOpen_ = false;
}

void WindowsConsole::showCells(const ScreenCells& cells) {
  if (mode_ == Mode::kPlain) return;
  CHAR_INFO grid[kScreenRows * kScreenColumns];
  for (std::size_t cell = 0; cell < sizeof grid / sizeof grid[0]; ++cell) {
    grid[cell].Char.UnicodeChar = static_cast<WCHAR>(cp437CodePoint(cells[2 * cell]));
    // The same bits as the PC's; bit 7 is a bright background here, as on
    // a PC screen with blinking turned off.
    grid[cell].Attributes = cells[2 * cell + 1];
  }
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(output_, &info)) fail();
  // The picture owns the window: on one larger than 80 x 25 the rest of it
  // is blank in the console's own colours, with no old output around.
  const SMALL_RECT& window = info.srWindow;
  if (window.Right - window.Left + 1 > kScreenColumns ||
      window.Bottom - window.Top + 1 > kScreenRows) {
    DWORD width = static_cast<DWORD>(window.Right - window.Left + 1);
    for (SHORT row = window.Top; row <= window.Bottom; ++row) {
      DWORD done = 0;
      COORD start{window.Left, row};
      if (!::FillConsoleOutputCharacterW(output_, L' ', width, start, &done) ||
          !::FillConsoleOutputAttribute(output_, originalAttribute_, width, start, &done))
        fail();
    }
  }
  SMALL_RECT region{window.Left, window.Top, static_cast<SHORT>(window.Left + kScreenColumns - 1),
                    static_cast<SHORT>(window.Top + kScreenRows - 1)};
  if (!::WriteConsoleOutputW(output_, grid, COORD{kScreenColumns, kScreenRows}, COORD{0, 0},
                             &region))
    fail();
}

void WindowsConsole::pause(int milliseconds) {
  if (mode_ == Mode::kPlain || milliseconds <= 0) return;
  // Sleeping to a fixed deadline, so an early wake only sleeps again.
  ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(milliseconds);
  for (ULONGLONG now = ::GetTickCount64(); now < deadline; now = ::GetTickCount64())
    ::Sleep(static_cast<DWORD>(deadline - now));
}

void WindowsConsole::finish() {
  if (mode_ == Mode::kConsole) {
    attribute_ = originalAttribute_;
    if (!::SetConsoleTextAttribute(output_, attribute_)) fail();
  }
  if (lineOpen_) writeLineEnd();
}

COORD WindowsConsole::windowOrigin() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(output_, &info)) fail();
  return COORD{info.srWindow.Left, info.srWindow.Top};
}

void WindowsConsole::writeWide(const std::wstring& text) {
  writeAll(text, [this](const wchar_t* data, DWORD size, DWORD* written) {
    return ::WriteConsoleW(output_, data, size, written, nullptr);
  });
}

void WindowsConsole::writePlain(const std::string& bytes) {
  writeAll(bytes, [this](const char* data, DWORD size, DWORD* written) {
    return ::WriteFile(output_, data, size, written, nullptr);
  });
}

void WindowsConsole::fail() {
  DWORD error = ::GetLastError();
  failWith(Operation::kConsoleWrite, error == 0 ? ERROR_GEN_FAILURE : error);
}

}  // namespace quorl
