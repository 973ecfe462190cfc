// The POSIX side of the console: a file descriptor, drawn with escape
// sequences when it is a terminal, as plain UTF-8 text when it is a pipe or
// a file. On a terminal, keys typed during a pause are neither echoed nor
// left for the shell. The program reaches it through standardConsole().
#pragma once

#include <time.h>

#include <optional>
#include <string>

#include "console/console.h"

namespace quorl {

/// The clock a pause sleeps on. Behind an interface so that a test can hold
/// a pause open while it looks at the terminal and end it when it has seen
/// enough, instead of racing the real clock; the keyboard's modes and keys
/// stay the terminal's own, where the test sees them.
class PauseClock {
 public:
  virtual ~PauseClock() = default;
  /// clock_gettime(CLOCK_MONOTONIC): 0, or the error number.
  virtual int now(timespec* now) = 0;
  /// clock_nanosleep on that clock until `deadline`: 0 once it has come,
  /// EINTR when a signal cut the sleep short, or another error number.
  virtual int sleepUntil(const timespec& deadline) = 0;
};

/// The real clock.
PauseClock& systemPauseClock();

/// kScreen: colours, cursor moves and the title picture as escape
/// sequences.
class PosixConsole final : public Console {
 public:
  /// No keyboard: pauses leave every input alone.
  static constexpr int kNoKeyboard = -1;

  /// Chooses the mode once: kScreen if `fd` is a terminal. In that mode the
  /// keys typed during a pause come from `keyboardFd` (standard input),
  /// which is looked at only if it too is a terminal. Pauses sleep on
  /// `clock`.
  explicit PosixConsole(int fd, int keyboardFd = 0, PauseClock& clock = systemPauseClock());
  PosixConsole(int fd, Mode mode, int keyboardFd = kNoKeyboard,
               PauseClock& clock = systemPauseClock());

 protected:
  Result doSetTextColour(int colour) override;
  Result doClearScreen() override;
  Result doMoveCursor(int column, int row) override;
  Result doWriteText(std::string_view bytes) override;
  Result doWriteLineEnd() override;
  /// On a terminal larger than 80 x 25 (or of unknown size) the screen is
  /// cleared first in the terminal's own colours; a smaller one gets the
  /// cells that fit.
  Result doShowCells(const ScreenCells& cells) override;
  /// On a terminal with a keyboard: no echo while pausing, and the keys
  /// typed are thrown away at the end, when the modes are put back.
  Result doPause(int milliseconds) override;
  /// Default rendition, and a line end if the cursor is not at the start
  /// of a line.
  Result doFinish() override;

 private:
  // What the terminal draws with: a colour, or "the terminal's own" (-1).
  struct Rendition {
    int foreground = -1;  // 0-15
    int background = -1;  // 0-7
    bool blink = false;
    bool operator==(const Rendition&) const = default;
  };

  void appendRendition(std::string& out, const Rendition& rendition) const;
  void appendText(std::string& out, std::string_view bytes);
  [[nodiscard]] Result send(const std::string& bytes);

  int fd_;
  int keyboardFd_;
  PauseClock& clock_;
  Rendition current_;
  // Known once the cursor has been placed, moved or sent to a line start;
  // then text that fills column 80 is wrapped by us, as a PC screen does,
  // instead of being left to the terminal's deferred wrap.
  std::optional<int> column_;
  bool lineOpen_ = false;
};

/// Puts back the terminal modes of a pause that is under way and drops the
/// keys typed into it; does nothing otherwise. Async-signal-safe: for a
/// handler of a signal that ends the program during the pause.
void restoreTerminalModes() noexcept;

}  // namespace quorl
