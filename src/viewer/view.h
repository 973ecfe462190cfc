// quorl-view as one call: the options, the files, what is written to
// standard output and the exit status, so tests can run it whole.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "viewer/output_terminal.h"

namespace quorl {

/// Past this many bytes a file is not drawn any further: it bounds the time
/// a hostile or endless file (/dev/zero) takes, far above any bulletin that
/// fits the grid's rows.
inline constexpr std::size_t kMaxViewedBytes = 4u << 20;

/// Runs the viewer on its arguments (without the program's name) and
/// returns the exit status: 0 drawn, 1 a file could not be read or the
/// terminal is too narrow, 2 a usage error.
int runViewer(const std::vector<std::string>& arguments, const OutputTerminal& terminal,
              std::FILE* out, std::FILE* err);

}  // namespace quorl
