#include "console/posix_console.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "screen/cp437.h"
#include "screen/pc_colours.h"

namespace quorl {
namespace {

void appendNumber(std::string& out, int number) { out += std::to_string(number); }

void appendCursorPosition(std::string& out, int column, int row) {
  out += "\x1B[";
  appendNumber(out, row);
  out += ';';
  appendNumber(out, column);
  out += 'H';
}

constexpr std::string_view kLineEnd = "\r\n";

// The cells a terminal has; 0 x 0 when it does not say.
struct TerminalSize {
  int columns = 0;
  int rows = 0;
};

TerminalSize terminalSize(int fd) {
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_col, size.ws_row};
}

// The keyboard's modes from before the pause that has changed them, kept
// where the signal handler can put them back.
int changedKeyboard = -1;
termios keyboardModes{};
volatile std::sig_atomic_t keyboardChanged = 0;

// Echo off for as long as it lives; the modes from before and no typed
// keys left, however the pause ends.
class QuietKeyboard {
 public:
  explicit QuietKeyboard(int fd) {
    termios modes{};
    if (fd < 0 || ::tcgetattr(fd, &modes) != 0) return;  // not a terminal
    // From the background, changing the modes would stop the program
    // (SIGTTOU); there the keys go to the shell's job anyway.
    pid_t foreground = ::tcgetpgrp(fd);
    if (foreground != -1 && foreground != ::getpgrp()) return;
    termios quiet = modes;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    changedKeyboard = fd;
    keyboardModes = modes;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    keyboardChanged = 1;
    ::tcsetattr(fd, TCSANOW, &quiet);
  }
  ~QuietKeyboard() { restoreTerminalModes(); }
  QuietKeyboard(const QuietKeyboard&) = delete;
  QuietKeyboard& operator=(const QuietKeyboard&) = delete;
};

class SystemPauseClock final : public PauseClock {
 public:
  int now(timespec* now) override { return ::clock_gettime(CLOCK_MONOTONIC, now) == 0 ? 0 : errno; }
  int sleepUntil(const timespec& deadline) override {
    return ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
  }
};

}  // namespace

PauseClock& systemPauseClock() {
  static SystemPauseClock clock;
  return clock;
}

void restoreTerminalModes() noexcept {
  if (keyboardChanged == 0) return;
  int error = errno;
  // Keys typed into the picture are not the shell's next command.
  ::tcflush(changedKeyboard, TCIFLUSH);
  ::tcsetattr(changedKeyboard, TCSANOW, &keyboardModes);
  keyboardChanged = 0;
  errno = error;
}

std::unique_ptr<Console> standardConsole() { return std::make_unique<PosixConsole>(1); }

PosixConsole::PosixConsole(int fd, int keyboardFd, PauseClock& clock)
    : PosixConsole(fd, ::isatty(fd) == 1 ? Mode::kScreen : Mode::kPlain, keyboardFd, clock) {}

// Without a terminal to draw on, nobody is typing at the picture: standard
// input is left alone.
PosixConsole::PosixConsole(int fd, Mode mode, int keyboardFd, PauseClock& clock)
    : Console(mode),
      fd_(fd),
      keyboardFd_(mode == Mode::kScreen ? keyboardFd : kNoKeyboard),
      clock_(clock) {}

Console::Result PosixConsole::doSetTextColour(int colour) {
  Rendition next = current_;
  next.foreground = colour & 0x0F;
  next.blink = false;
  if (next == current_) return std::nullopt;
  current_ = next;
  if (mode() == Mode::kPlain) return std::nullopt;
  std::string out;
  appendRendition(out, current_);
  return send(out);
}

Console::Result PosixConsole::doClearScreen() {
  if (mode() == Mode::kPlain) return std::nullopt;
  // Erasing fills with the current background, as the PC screen does.
  if (Result failed = send("\x1B[2J\x1B[H")) return failed;
  column_ = 1;
  lineOpen_ = false;
  return std::nullopt;
}

Console::Result PosixConsole::doMoveCursor(int column, int row) {
  if (mode() == Mode::kPlain) return std::nullopt;
  std::string out;
  appendCursorPosition(out, column, row);
  if (Result failed = send(out)) return failed;
  column_ = column;
  lineOpen_ = column != 1;
  return std::nullopt;
}

Console::Result PosixConsole::doWriteText(std::string_view bytes) {
  if (bytes.empty()) return std::nullopt;
  std::string out;
  appendText(out, bytes);
  return send(out);
}

Console::Result PosixConsole::doWriteLineEnd() {
  if (Result failed = send(std::string(kLineEnd))) return failed;
  if (mode() == Mode::kScreen) column_ = 1;
  lineOpen_ = false;
  return std::nullopt;
}

Console::Result PosixConsole::doShowCells(const ScreenCells& cells) {
  if (mode() == Mode::kPlain) return std::nullopt;
  // Save the cursor, and keep the last cell of the screen from scrolling it.
  // clang-format off
  std::string out = "\x1B" "7\x1B[?7l";
  // clang-format on
  // Old output must not show around the cells: the rest of a larger screen
  // is erased in the terminal's own colours. A smaller one gets only what
  // fits; more would pile up in its last row and column.
  TerminalSize size = terminalSize(fd_);
  bool known = size.columns > 0 && size.rows > 0;
  if (!known || size.columns > kScreenColumns || size.rows > kScreenRows) out += "\x1B[0m\x1B[2J";
  int columns = known ? std::min(size.columns, kScreenColumns) : kScreenColumns;
  int rows = known ? std::min(size.rows, kScreenRows) : kScreenRows;
  std::optional<Rendition> drawn;
  for (int row = 1; row <= rows; ++row) {
    appendCursorPosition(out, 1, row);
    for (int column = 1; column <= columns; ++column) {
      std::size_t at = 2 * static_cast<std::size_t>((row - 1) * kScreenColumns + column - 1);
      unsigned char attribute = cells[at + 1];
      Rendition cell{attribute & 0x0F, (attribute >> 4) & 0x07, (attribute & 0x80) != 0};
      if (drawn != cell) {
        appendRendition(out, cell);
        drawn = cell;
      }
      appendCp437Glyph(out, cells[at]);
    }
  }
  // clang-format off
  out += "\x1B[?7h\x1B" "8";
  // clang-format on
  appendRendition(out, current_);
  return send(out);
}

Console::Result PosixConsole::doPause(int milliseconds) {
  if (mode() == Mode::kPlain || milliseconds <= 0) return std::nullopt;
  QuietKeyboard quiet(keyboardFd_);
  timespec deadline{};
  if (int error = clock_.now(&deadline); error != 0) return Failure{Failure::Step::kPause, error};
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    ++deadline.tv_sec;
    deadline.tv_nsec -= 1000000000L;
  }
  // Sleeping to a fixed deadline: a signal that cuts the sleep short only
  // means sleeping again to the same point.
  int error;
  do {
    error = clock_.sleepUntil(deadline);
  } while (error == EINTR);
  if (error != 0) return Failure{Failure::Step::kPause, error};
  return std::nullopt;
}

Console::Result PosixConsole::doFinish() {
  std::string out;
  if (mode() == Mode::kScreen) out += "\x1B[0m";
  if (lineOpen_) out += kLineEnd;
  current_ = Rendition{};
  lineOpen_ = false;
  if (mode() == Mode::kScreen) column_ = 1;
  if (!out.empty()) return send(out);
  return std::nullopt;
}

void PosixConsole::appendRendition(std::string& out, const Rendition& rendition) const {
  // Always from a reset: the terminal's own colours come back with it.
  out += "\x1B[0";
  if (rendition.foreground >= 0) {
    out += ';';
    appendNumber(out, sgrForeground(rendition.foreground));
  }
  if (rendition.background >= 0) {
    out += ';';
    appendNumber(out, sgrBackground(rendition.background));
  }
  if (rendition.blink) out += ";5";
  out += 'm';
}

void PosixConsole::appendText(std::string& out, std::string_view bytes) {
  for (char byte : bytes) {
    appendCp437Glyph(out, static_cast<unsigned char>(byte));
    if (!column_) continue;
    if (++*column_ > kScreenColumns) {
      // The PC screen moves on at once; a terminal would wait for the next
      // character, and a line end after it would then give one row less.
      out += kLineEnd;
      column_ = 1;
    }
  }
  lineOpen_ = !column_ || *column_ != 1;
}

Console::Result PosixConsole::send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return Failure{Failure::Step::kWrite, errno};
    }
    if (written == 0) return Failure{Failure::Step::kWrite, 0};
    done += static_cast<std::size_t>(written);
  }
  return std::nullopt;
}

}  // namespace quorl
