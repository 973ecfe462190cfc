// A whole run of the program as one call, so that tests can drive it.
#pragma once

#include <span>
#include <string>

#include "console/console.h"
#include "driver/diagnostics.h"
#include "io/file_system.h"

namespace quorl {

/// Exit statuses besides the runtime error numbers.
inline constexpr int kStatusSuccess = 0;
inline constexpr int kStatusCallerLogProblem = 1;
inline constexpr int kStatusUsage = 2;

/// Runs with the arguments after the program name; gives the exit status.
/// Reports every failure on the console itself, and then in one line to
/// `diagnostics`.
[[nodiscard]] int performRun(std::span<const std::string> arguments, Console& console,
                             FileSystem& fs, Diagnostics& diagnostics);
/// performRun(), then the console's finish(), its last writes that leave it
/// fit for the shell; where those fail, a run that had succeeded gives
/// their runtime error and reports it.
[[nodiscard]] int performRunThenFinish(std::span<const std::string> arguments, Console& console,
                                       FileSystem& fs, Diagnostics& diagnostics);

}  // namespace quorl
