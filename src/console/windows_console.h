// The Windows side of the console: the Windows console itself, whose cells
// are a character and an attribute byte like the PC's, drawn with the
// console API; or, when standard output is a file or a pipe, the same plain
// UTF-8 text with CR LF line ends as on other systems. The program reaches
// it through standardConsole().
#pragma once

#include <windows.h>

#include <string>

#include "console/console.h"

namespace quorl {

/// The calls a pause makes: the keyboard and the clock. Behind an interface
/// so that tests can record them and answer for both: Wine throws away the
/// keys a program leaves unread when it ends, so only the calls show that
/// keys typed during a pause are discarded.
class PauseCalls {
 public:
  virtual ~PauseCalls() = default;
  /// GetConsoleMode: whether `keyboard` is a console's input buffer.
  virtual bool isConsoleInput(HANDLE keyboard) = 0;
  /// WaitForSingleObject: WAIT_OBJECT_0 as soon as a key is waiting, else
  /// WAIT_TIMEOUT after `milliseconds`.
  virtual DWORD waitForKey(HANDLE keyboard, DWORD milliseconds) = 0;
  /// FlushConsoleInputBuffer: throws away every key waiting; false if it
  /// cannot.
  virtual bool discardKeys(HANDLE keyboard) = 0;
  virtual ULONGLONG milliseconds() = 0;
  virtual void sleep(DWORD milliseconds) = 0;
};

/// The real calls.
PauseCalls& systemPauseCalls();

/// kScreen: cells, colours and the cursor through the console API.
class WindowsConsole final : public Console {
 public:
  /// Chooses the mode once: kScreen if `output` is a console screen buffer.
  /// Keys typed on `keyboard` (a console input buffer, or none) during a
  /// pause are discarded. Pauses go through `pauseCalls`.
  explicit WindowsConsole(HANDLE output, HANDLE keyboard = INVALID_HANDLE_VALUE,
                          PauseCalls& pauseCalls = systemPauseCalls());

 protected:
  Result doSetTextColour(int colour) override;
  Result doClearScreen() override;
  Result doMoveCursor(int column, int row) override;
  Result doWriteText(std::string_view bytes) override;
  Result doWriteLineEnd() override;
  Result doShowCells(const ScreenCells& cells) override;
  Result doPause(int milliseconds) override;
  /// The console as it was found: its own attribute again, and a line end
  /// if the cursor is not at the start of a line.
  Result doFinish() override;

 private:
  // Screen positions count from the top-left of the console's window.
  [[nodiscard]] Result windowOrigin(COORD* origin);
  [[nodiscard]] Result writeWide(const std::wstring& text);
  [[nodiscard]] Result writePlain(const std::string& bytes);
  // The failure of the console call just made.
  static Failure lastFailure();

  HANDLE output_;
  HANDLE input_;
  PauseCalls& pauseCalls_;
  WORD originalAttribute_ = 0x07;
  WORD attribute_ = 0x07;
  bool lineOpen_ = false;
};

}  // namespace quorl
