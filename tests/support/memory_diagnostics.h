// The diagnostics of a run kept in memory, as the console's are kept by
// MemoryConsole: every line reported, in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "driver/diagnostics.h"

namespace quorl::testing {

class MemoryDiagnostics final : public Diagnostics {
 public:
  void report(std::string_view line) override { lines_.emplace_back(line); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
};

}  // namespace quorl::testing
