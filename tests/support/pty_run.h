// Runs a program on a pseudo-terminal of a given size, as a person at a
// terminal would, and collects everything it showed.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorl::testing {

/// Something the person at the terminal does once the output holds `after`
/// (at once when empty), the terminal has stopped echoing if `echoOff`
/// (the program has begun a pause), and `delay` more has passed: types
/// `keys`, then sends `signal` (unless 0) to the program.
struct PtyAction {
  std::string after;
  std::chrono::milliseconds delay{0};
  std::string keys;
  int signal = 0;
  bool echoOff = false;
};

struct PtyOptions {
  int columns = 80;
  int rows = 25;
  /// Raw modes: the bytes arrive exactly as written and nothing is echoed.
  /// Otherwise the modes a new terminal has, as a shell leaves them for the
  /// commands it runs: echo, line editing, Ctrl-C, LF shown as CR LF.
  bool raw = true;
  std::vector<PtyAction> actions;
  std::chrono::seconds limit{60};
  /// NAME=value entries added to the test's own environment for the program.
  std::vector<std::string> environment;
};

struct PtyRun {
  /// The exit status, or -1 if the program did not exit normally.
  int exitStatus = -1;
  /// The signal that ended the program, or 0.
  int signal = 0;
  /// Every byte the program wrote to the terminal (exactly as written in
  /// raw modes).
  std::string output;
  /// From the start of the program to its end.
  std::chrono::milliseconds elapsed{0};
  /// The terminal's modes as the program found them and as it left them.
  termios modesBefore{};
  termios modesAfter{};
  /// The output's length after each read, and when that read came.
  std::vector<std::pair<std::size_t, std::chrono::milliseconds>> arrivals;

  /// When `text` was first all there in the output, from the start; -1 ms
  /// if never.
  std::chrono::milliseconds timeOf(std::string_view text) const;
};

/// True when two sets of terminal modes are the same in every flag,
/// control character and speed.
bool sameModes(const termios& a, const termios& b);

/// Runs `program` with `arguments` in `directory` on a terminal; gives up
/// (kills it) after the options' limit.
PtyRun runInPty(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& directory, const PtyOptions& options);

/// The same on a raw terminal of `columns` x `rows`.
PtyRun runInPty(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& directory, int columns = 80, int rows = 25,
                std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace quorl::testing
