// The diagnostics of a run kept in memory, as the console's are kept by
// MemoryConsole: every line reported, in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "driver/diagnostics.h"
#include "driver/run.h"

namespace quorl::testing {

class MemoryDiagnostics final : public Diagnostics {
 public:
  void report(std::string_view line) override { lines_.emplace_back(line); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

}  // namespace quorl::testing

namespace quorl {

/// performRun() with the diagnostics going nowhere, for tests of the console.
inline int performRun(std::span<const std::string> arguments, Console& console, FileSystem& fs) {
  struct Unheard final : Diagnostics {
    void report(std::string_view) override {}
  } unheard;
  return performRun(arguments, console, fs, unheard);
}

}  // namespace quorl
