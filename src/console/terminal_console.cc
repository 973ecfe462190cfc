#include "console/terminal_console.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "io/io_failure.h"

namespace quorl {
namespace {

// The glyph of every CP437 byte as it shows on a PC screen, control bytes
// included: the program's texts use 0x10 and 0x11 as arrows. 0x00 shows as
// a blank there, so it becomes a space.
constexpr char16_t kCp437Glyphs[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// PC colour order is blue-green-red from bit 0; ANSI's is red-green-blue.
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void appendGlyph(std::string& out, unsigned char byte) {
  char16_t code = kCp437Glyphs[byte];
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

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

}  // namespace

void restoreTerminalModes() noexcept {
  if (keyboardChanged == 0) return;
  int error = errno;
  // Keys typed into the picture are not the shell's next command.
  ::tcflush(changedKeyboard, TCIFLUSH);
  ::tcsetattr(changedKeyboard, TCSANOW, &keyboardModes);
  keyboardChanged = 0;
  errno = error;
}

TerminalConsole::TerminalConsole(int fd, int keyboardFd)
    : TerminalConsole(fd, ::isatty(fd) == 1 ? Mode::kTerminal : Mode::kPlain, keyboardFd) {}

// Without a terminal to draw on, nobody is typing at the picture: standard
// input is left alone.
TerminalConsole::TerminalConsole(int fd, Mode mode, int keyboardFd)
    : fd_(fd), mode_(mode), keyboardFd_(mode == Mode::kTerminal ? keyboardFd : kNoKeyboard) {}

void TerminalConsole::setTextColour(int colour) {
  Rendition next = current_;
  next.foreground = colour & 0x0F;
  next.blink = false;
  if (next == current_) return;
  current_ = next;
  if (mode_ == Mode::kPlain) return;
  std::string out;
  appendRendition(out, current_);
  send(out);
}

void TerminalConsole::clearScreen() {
  if (mode_ == Mode::kPlain) return;
  // Erasing fills with the current background, as the PC screen does.
  send("\x1B[2J\x1B[H");
  column_ = 1;
  lineOpen_ = false;
}

void TerminalConsole::moveCursor(int column, int row) {
  if (mode_ == Mode::kPlain) return;
  std::string out;
  appendCursorPosition(out, column, row);
  send(out);
  column_ = column;
  lineOpen_ = column != 1;
}

void TerminalConsole::writeText(std::string_view bytes) {
  if (bytes.empty()) return;
  std::string out;
  appendText(out, bytes);
  send(out);
}

void TerminalConsole::writeLineEnd() {
  send(std::string(kLineEnd));
  if (mode_ == Mode::kTerminal) column_ = 1;
  lineOpen_ = false;
}

void TerminalConsole::showCells(const ScreenCells& cells) {
  if (mode_ == Mode::kPlain) return;
  // Save the cursor, and keep the last cell of the screen from scrolling it.
  std::string out = "\x1B" "7\x1B[?7l";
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
      appendGlyph(out, cells[at]);
    }
  }
  out += "\x1B[?7h\x1B" "8";
  appendRendition(out, current_);
  send(out);
}

void TerminalConsole::pause(int milliseconds) {
  if (mode_ == Mode::kPlain || milliseconds <= 0) return;
  QuietKeyboard quiet(keyboardFd_);
  timespec deadline{};
  if (::clock_gettime(CLOCK_MONOTONIC, &deadline) != 0)
    throw IoFailure{Subject::kConsole, Operation::kConsolePause, errno};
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
    error = ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
  } while (error == EINTR);
  if (error != 0) throw IoFailure{Subject::kConsole, Operation::kConsolePause, error};
}

void TerminalConsole::finish() {
  std::string out;
  if (mode_ == Mode::kTerminal) out += "\x1B[0m";
  if (lineOpen_) out += kLineEnd;
  current_ = Rendition{};
  lineOpen_ = false;
  if (mode_ == Mode::kTerminal) column_ = 1;
  if (!out.empty()) send(out);
}

void TerminalConsole::appendRendition(std::string& out, const Rendition& rendition) const {
  // Always from a reset: the terminal's own colours come back with it.
  out += "\x1B[0";
  if (rendition.foreground >= 0) {
    out += ';';
    appendNumber(out, (rendition.foreground < 8 ? 30 : 90) +
                          kAnsiColour[rendition.foreground & 7]);
  }
  if (rendition.background >= 0) {
    out += ';';
    appendNumber(out, 40 + kAnsiColour[rendition.background & 7]);
  }
  if (rendition.blink) out += ";5";
  out += 'm';
}

void TerminalConsole::appendText(std::string& out, std::string_view bytes) {
  for (char byte : bytes) {
    appendGlyph(out, static_cast<unsigned char>(byte));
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

void TerminalConsole::send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw IoFailure{Subject::kConsole, Operation::kConsoleWrite, errno};
    }
    if (written == 0) throw IoFailure{Subject::kConsole, Operation::kConsoleWrite, 0};
    done += static_cast<std::size_t>(written);
  }
}

}  // namespace quorl
