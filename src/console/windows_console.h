// The console of a real run on Windows: the Windows console itself, whose
// cells are a character and an attribute byte like the PC's, drawn with the
// console API; or, when standard output is a file or a pipe, the same plain
// UTF-8 text with CR LF line ends as on other systems.
#pragma once

#include <windows.h>

#include <string>

#include "console/console.h"

namespace quorl {

class WindowsConsole final : public Console {
 public:
  /// kConsole: cells, colours and the cursor through the console API.
  /// kPlain: only the texts and line ends; pauses return at once.
  enum class Mode { kConsole, kPlain };

  /// Chooses the mode once: kConsole if `output` is a console screen buffer.
  explicit WindowsConsole(HANDLE output);
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;

  void setTextColour(int colour) override;
  void clearScreen() override;
  void moveCursor(int column, int row) override;
  void writeText(std::string_view bytes) override;
  void writeLineEnd() override;
  void showCells(const ScreenCells& cells) override;
  void pause(int milliseconds) override;

  /// Leaves the console as it was found: its own attribute again, and a
  /// line end if the cursor is not at the start of a line.
  void finish();

  Mode mode() const { return mode_; }

 private:
  // Screen positions count from the top-left of the console's window.
  COORD windowOrigin();
  void writeWide(const std::wstring& text);
  void writePlain(const std::string& bytes);
  [[noreturn]] void fail();

  HANDLE output_;
  Mode mode_;
  WORD originalAttribute_ = 0x07;
  WORD attribute_ = 0x07;
  bool lineOpen_ = false;
};

}  // namespace quorl
