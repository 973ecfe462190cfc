// Runs a program on a pseudo-terminal of a given size, as a person at a
// terminal would, and collects everything it showed.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace quorl::testing {

/// Something the person at the terminal does, and when: once the output
/// holds `after` (at once when empty), the terminal has stopped echoing if
/// `echoOff`, a held pause of the program is under way if `inPause`, and a
/// whole line typed earlier is waiting to be read at the program's end if
/// `lineWaiting` (the keys have reached the program's terminal). Then it
/// types `keys`, ends the held pause if `endPause`, and sends `signal`
/// (unless 0) to the program. Never after a time: only on what the program
/// and its terminal show.
struct PtyAction {
  std::string after;
  std::string keys;
  int signal = 0;
  bool echoOff = false;
  bool inPause = false;
  bool lineWaiting = false;
  bool endPause = false;
};

struct PtyOptions {
  int columns = 80;
  int rows = 25;
  /// Raw modes: the bytes arrive exactly as written and nothing is echoed.
  /// Otherwise the modes a new terminal has, as a shell leaves them for the
  /// commands it runs: echo, line editing, Ctrl-C, LF shown as CR LF.
  bool raw = true;
  std::vector<PtyAction> actions;
  /// The program's pauses last until an action ends them: quick_quorl says
  /// on the socket QUORL_HELD_PAUSE_FD names when each begins, and waits on
  /// it for the byte that ends it.
  bool heldPause = false;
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
  /// How much of the output had come when each action was done, in order;
  /// an action whose moment never came is missing.
  std::vector<std::size_t> outputAtAction;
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
