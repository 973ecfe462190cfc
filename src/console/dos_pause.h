// The DOS console's pause, counted in the BIOS's timer ticks.
#pragma once

#include <cstdint>

namespace quorl {

/// The ticks of the BIOS clock (18.2065 a second) that a pause of
/// `milliseconds` takes, rounded up: 3000 ms is 55 ticks.
constexpr std::uint32_t pauseTicks(int milliseconds) {
  if (milliseconds <= 0) return 0;
  return static_cast<std::uint32_t>(
      (static_cast<std::uint64_t>(milliseconds) * 182065u + 9999999u) / 10000000u);
}

}  // namespace quorl
