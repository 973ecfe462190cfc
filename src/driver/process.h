// The platform's side of the process around a run, one file per platform
// (posix_process.cc, windows_process.cc).
#pragma once

#include <cstddef>

#include "driver/outcome.h"

namespace quorl {

/// Before the run: what stops the process must first remove the unfinished
/// temporary bulletin and put back the terminal's modes (on POSIX a handler
/// on every signal whose default action ends the process, except those
/// ignored when the program started, and then the signal's own end; a
/// console control handler on Windows), and output failures must show up
/// as failed writes.
void prepareProcess();

/// Ends the process at once for want of memory or stack, as a runtime
/// error ends a run: what a signal would undo is undone, "Runtime error NNN
/// at 0000:OOOO." goes to standard output and `why` (a whole line) to
/// standard error, and NNN is the status. Only system calls, so it works
/// where nothing more can be allocated.
[[noreturn]] void endForLackOf(int number, Operation operation, const char* why) noexcept;

/// The stack limit a run has, in bytes; 0 where there is none to learn.
std::size_t stackLimit();

}  // namespace quorl
