// The one line on standard error that says what went wrong, for the sysop
// who reads a scheduler's mail: "quorl: cannot create PATH: reason". The
// console line of a failure is written as it always was; this comes after.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "callerlog/caller_log.h"
#include "driver/outcome.h"

namespace quorl {

/// Where a run puts its diagnostic: standard error in the program, memory
/// in tests.
class Diagnostics {
 public:
  virtual ~Diagnostics() = default;
  /// One whole line without its line end; a failed run reports one, a
  /// good run none, unless it could not remove its lock file.
  virtual void report(std::string_view line) = 0;
};

// Each is made only when a run fails (or its lock stays): cold, so that
// their code lies apart from a good run's and a night maps fewer pages.

/// Not exactly two arguments.
[[gnu::cold]] std::string usageDiagnostic(std::size_t argumentCount);
/// Two arguments, but the caller log's is empty, or the base name is empty,
/// has no file name (it ends in a separator or, on Windows and DOS, a
/// drive's ':') or is one the platform's file names cannot hold
/// (baseNameFault).
[[gnu::cold]] std::string argumentDiagnostic(const std::string& logPath, const std::string& base);
/// The caller log at `path` could not be opened, was damaged or had gone,
/// for the reason the reader kept.
[[gnu::cold]] std::string callerLogDiagnostic(const std::string& path, CallerLogProblem problem,
                                              const CallerLog::Failure& failure);
/// A runtime error: the file, the operation and the reason.
[[gnu::cold]] std::string runtimeErrorDiagnostic(const RuntimeError& error);
/// After a good run, the lock file that could not be removed and why.
[[gnu::cold]] std::string lockLeftDiagnostic(const std::string& lockPath, int error);

}  // namespace quorl
