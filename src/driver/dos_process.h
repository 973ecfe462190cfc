// What the DOS entry tells the DOS process besides the arguments.
#pragma once

namespace quorl {

/// Ctrl-C, Ctrl-Break or a stop the program must make ends with this
/// errorlevel, after the unfinished bulletin is removed.
inline constexpr int kStatusInterrupted = 255;

/// The command tail was full, so DOS may have cut the arguments: the run
/// shows the usage screen and ends with the usage status.
void noteCommandTailCut(bool cut);

}  // namespace quorl
