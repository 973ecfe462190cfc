// The platform's side of the process around a run, one file per platform
// (posix_process.cc, windows_process.cc).
#pragma once

namespace quorl {

/// Before the run: what stops the process must first remove the unfinished
/// temporary bulletin and put back the terminal's modes (on POSIX a handler
/// on every signal whose default action ends the process, except those
/// ignored when the program started, and then the signal's own end; a
/// console control handler on Windows), and output failures must show up
/// as failed writes.
void prepareProcess();

}  // namespace quorl
