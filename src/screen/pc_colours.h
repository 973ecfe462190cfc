// The PC's sixteen text colours on an ANSI terminal. PC colour numbers put
// blue in bit 0 and red in bit 2, ANSI's the other way round; swapping the
// two is its own inverse, so one table serves both directions.
#pragma once

#include <cstdint>

namespace quorl {

namespace pc_colours_detail {
inline constexpr std::uint8_t kSwapRedAndBlue[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}

/// The ANSI colour (0-7) of a PC colour 0-7.
constexpr std::uint8_t ansiColourOf(int pcColour) {
  return pc_colours_detail::kSwapRedAndBlue[pcColour & 7];
}
/// The PC colour (0-7) of an ANSI colour 0-7.
constexpr std::uint8_t pcColourOfAnsi(int ansiColour) {
  return pc_colours_detail::kSwapRedAndBlue[ansiColour & 7];
}
/// The SGR parameter that shows PC foreground colour 0-15: 30-37, and
/// 90-97 for the bright half (8-15), which needs no bold.
constexpr int sgrForeground(int pcColour) {
  return ((pcColour & 8) ? 90 : 30) + ansiColourOf(pcColour);
}
/// The SGR parameter that shows PC background colour 0-7: 40-47.
constexpr int sgrBackground(int pcColour) { return 40 + ansiColourOf(pcColour); }

}  // namespace quorl
