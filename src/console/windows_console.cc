#include "console/windows_console.h"

#include <algorithm>

#include "screen/cp437.h"

namespace quorl {
namespace {

// A failed call that left no error code still failed.
Console::Failure writeFailure(DWORD error) {
  return {Console::Failure::Step::kWrite, static_cast<int>(error == 0 ? ERROR_GEN_FAILURE : error)};
}

// Writes all of `text` through `write` (WriteConsoleW or WriteFile), which
// may take less than it is given.
template <typename Char, typename Write>
std::optional<Console::Failure> writeAll(const std::basic_string<Char>& text, Write write) {
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    if (!write(text.data() + done, static_cast<DWORD>(text.size() - done), &written))
      return writeFailure(::GetLastError());
    if (written == 0) return Console::Failure{Console::Failure::Step::kWrite, 0};
    done += written;
  }
  return std::nullopt;
}

class SystemPauseCalls final : public PauseCalls {
 public:
  bool isConsoleInput(HANDLE keyboard) override {
    DWORD mode = 0;
    return keyboard != INVALID_HANDLE_VALUE && ::GetConsoleMode(keyboard, &mode);
  }
  DWORD waitForKey(HANDLE keyboard, DWORD milliseconds) override {
    return ::WaitForSingleObject(keyboard, milliseconds);
  }
  bool discardKeys(HANDLE keyboard) override { return ::FlushConsoleInputBuffer(keyboard); }
  ULONGLONG milliseconds() override { return ::GetTickCount64(); }
  void sleep(DWORD milliseconds) override { ::Sleep(milliseconds); }
};

Console::Mode modeOf(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  return ::GetConsoleScreenBufferInfo(output, &info) ? Console::Mode::kScreen
                                                     : Console::Mode::kPlain;
}

}  // namespace

PauseCalls& systemPauseCalls() {
  static SystemPauseCalls calls;
  return calls;
}

std::unique_ptr<Console> standardConsole() {
  return std::make_unique<WindowsConsole>(::GetStdHandle(STD_OUTPUT_HANDLE),
                                          ::GetStdHandle(STD_INPUT_HANDLE));
}

WindowsConsole::WindowsConsole(HANDLE output, HANDLE keyboard, PauseCalls& pauseCalls)
    : Console(modeOf(output)), output_(output), input_(keyboard), pauseCalls_(pauseCalls) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (mode() == Mode::kScreen && ::GetConsoleScreenBufferInfo(output_, &info)) {
    originalAttribute_ = info.wAttributes;
    attribute_ = info.wAttributes & 0xFF;
  }
}

Console::Result WindowsConsole::doSetTextColour(int colour) {
  attribute_ = static_cast<WORD>((attribute_ & 0x70) | (colour & 0x0F));
  if (mode() == Mode::kPlain) return std::nullopt;
  if (!::SetConsoleTextAttribute(output_, attribute_)) return lastFailure();
  return std::nullopt;
}

Console::Result WindowsConsole::doClearScreen() {
  if (mode() == Mode::kPlain) return std::nullopt;
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(output_, &info)) return lastFailure();
  // The whole buffer, as CLS does, so no old output is left to scroll back to.
  DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  DWORD done = 0;
  COORD home{0, 0};
  if (!::FillConsoleOutputCharacterW(output_, L' ', cells, home, &done) ||
      !::FillConsoleOutputAttribute(output_, attribute_, cells, home, &done) ||
      !::SetConsoleCursorPosition(output_, home))
    return lastFailure();
  lineOpen_ = false;
  return std::nullopt;
}

Console::Result WindowsConsole::doMoveCursor(int column, int row) {
  if (mode() == Mode::kPlain) return std::nullopt;
  COORD origin{};
  if (Result failed = windowOrigin(&origin)) return failed;
  COORD at{static_cast<SHORT>(origin.X + column - 1), static_cast<SHORT>(origin.Y + row - 1)};
  // On a console smaller than the screen: as near as it allows.
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(output_, &info)) return lastFailure();
  at.X = std::min(at.X, static_cast<SHORT>(info.dwSize.X - 1));
  at.Y = std::min(at.Y, static_cast<SHORT>(info.dwSize.Y - 1));
  if (!::SetConsoleCursorPosition(output_, at)) return lastFailure();
  lineOpen_ = column != 1;
  return std::nullopt;
}

Console::Result WindowsConsole::doWriteText(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  Result failed;
  if (mode() == Mode::kPlain) {
    std::string out;
    for (char byte : bytes) appendCp437Glyph(out, static_cast<unsigned char>(byte));
    failed = writePlain(out);
  } else {
    std::wstring out;
    for (char byte : bytes)
      out.push_back(static_cast<wchar_t>(cp437CodePoint(static_cast<unsigned char>(byte))));
    failed = writeWide(out);
  }
  if (failed) return failed;
  lineOpen_ = true;
  return std::nullopt;
}

Console::Result WindowsConsole::doWriteLineEnd() {
  Result failed = mode() == Mode::kPlain ? writePlain("\r\n") : writeWide(L"\r\n");
  if (failed) return failed;
  lineOpen_ = false;
  return std::nullopt;
}

Console::Result WindowsConsole::doShowCells(const ScreenCells& cells) {
  if (mode() == Mode::kPlain) return std::nullopt;
  CHAR_INFO grid[kScreenRows * kScreenColumns];
  for (std::size_t cell = 0; cell < sizeof grid / sizeof grid[0]; ++cell) {
    grid[cell].Char.UnicodeChar = static_cast<WCHAR>(cp437CodePoint(cells[2 * cell]));
    // The same bits as the PC's; bit 7 is a bright background here, as on
    // a PC screen with blinking turned off.
    grid[cell].Attributes = cells[2 * cell + 1];
  }
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(output_, &info)) return lastFailure();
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
        return lastFailure();
    }
  }
  // On a console smaller than the picture it is cut at the console's right
  // and bottom edges, instead of failing.
  SMALL_RECT region{window.Left, window.Top,
                    std::min(static_cast<SHORT>(window.Left + kScreenColumns - 1),
                             static_cast<SHORT>(info.dwSize.X - 1)),
                    std::min(static_cast<SHORT>(window.Top + kScreenRows - 1),
                             static_cast<SHORT>(info.dwSize.Y - 1))};
  if (!::WriteConsoleOutputW(output_, grid, COORD{kScreenColumns, kScreenRows}, COORD{0, 0},
                             &region))
    return lastFailure();
  return std::nullopt;
}

Console::Result WindowsConsole::doPause(int milliseconds) {
  if (mode() == Mode::kPlain || milliseconds <= 0) return std::nullopt;
  // Keys typed while the picture shows are thrown away as they come, so
  // they are neither echoed onto it nor left for the shell to run after.
  bool keyboard = pauseCalls_.isConsoleInput(input_);
  // Waiting to a fixed deadline, so an early wake only waits again.
  ULONGLONG deadline = pauseCalls_.milliseconds() + static_cast<ULONGLONG>(milliseconds);
  for (ULONGLONG now = pauseCalls_.milliseconds(); now < deadline;
       now = pauseCalls_.milliseconds()) {
    DWORD left = static_cast<DWORD>(deadline - now);
    if (!keyboard) {
      pauseCalls_.sleep(left);
    } else if (pauseCalls_.waitForKey(input_, left) == WAIT_OBJECT_0 &&
               !pauseCalls_.discardKeys(input_)) {
      keyboard = false;  // keys that cannot be thrown away: just sleep
    }
  }
  if (keyboard) static_cast<void>(pauseCalls_.discardKeys(input_));
  return std::nullopt;
}

Console::Result WindowsConsole::doFinish() {
  if (mode() == Mode::kScreen) {
    attribute_ = originalAttribute_;
    if (!::SetConsoleTextAttribute(output_, attribute_)) return lastFailure();
  }
  if (lineOpen_) return doWriteLineEnd();
  return std::nullopt;
}

Console::Result WindowsConsole::windowOrigin(COORD* origin) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!::GetConsoleScreenBufferInfo(output_, &info)) return lastFailure();
  *origin = COORD{info.srWindow.Left, info.srWindow.Top};
  return std::nullopt;
}

Console::Result WindowsConsole::writeWide(const std::wstring& text) {
  return writeAll(text, [this](const wchar_t* data, DWORD size, DWORD* written) {
    return ::WriteConsoleW(output_, data, size, written, nullptr);
  });
}

Console::Result WindowsConsole::writePlain(const std::string& bytes) {
  return writeAll(bytes, [this](const char* data, DWORD size, DWORD* written) {
    return ::WriteFile(output_, data, size, written, nullptr);
  });
}

Console::Failure WindowsConsole::lastFailure() { return writeFailure(::GetLastError()); }

}  // namespace quorl
