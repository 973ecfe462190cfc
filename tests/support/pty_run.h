// Runs a program on a pseudo-terminal of a given size, as a person at a
// terminal would, and collects everything it showed.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace quorl::testing {

struct PtyRun {
  /// The exit status, or -1 if the program did not exit normally.
  int exitStatus = -1;
  /// Every byte the program wrote to the terminal, unchanged (raw mode).
  std::string output;
  /// From the start of the program to its end.
  std::chrono::milliseconds elapsed{0};
};

/// Runs `program` with `arguments` in `directory` on a terminal of
/// `columns` x `rows`. Gives up (kills it) after `limit`.
PtyRun runInPty(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& directory, int columns = 80, int rows = 25,
                std::chrono::seconds limit = std::chrono::seconds(60));

}  // namespace quorl::testing
