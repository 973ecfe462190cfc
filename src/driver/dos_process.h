// What the DOS entry needs of the DOS process besides prepareProcess().
#pragma once

namespace quorl {

/// Ctrl-C, Ctrl-Break or a stop the program must make ends with this
/// errorlevel, after the unfinished bulletin is removed.
inline constexpr int kStatusInterrupted = 255;

/// Puts DOS's BREAK setting back as it was before prepareProcess(), and
/// takes a Ctrl-C or Ctrl-Break left in the keyboard buffer or the BIOS's
/// flag out, at the program's end.
void putBreakBack();

}  // namespace quorl
