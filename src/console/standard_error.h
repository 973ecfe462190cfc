// Standard error, where a failed run's one-line diagnostic goes, and
// standard output for an answer given instead of a run: UTF-8 text,
// written as the platform shows it (one file per platform).
#pragma once

#include <optional>
#include <string_view>

namespace quorl {

/// Writes `text` (UTF-8) to standard error and flushes it; errors are
/// ignored, as the exit status already tells. On Windows a console gets it
/// as UTF-16, so that any path shows as typed; a file or pipe gets UTF-8.
void writeStandardError(std::string_view text);

/// Writes `line` (ASCII) and the platform's line end to standard output,
/// outside the console. Gives nothing, or the platform's error code of the
/// write that failed (0 for one that took no bytes).
std::optional<int> writeStandardOutputLine(std::string_view line);

}  // namespace quorl
