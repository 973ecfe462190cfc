// The platform's side of the process around a run, one file per platform
// (posix_process.cc, windows_process.cc).
#pragma once

#include <span>
#include <string>

#include "driver/diagnostics.h"
#include "io/file_system.h"

namespace quorl {

/// Before the run: what stops the process must first remove the unfinished
/// temporary bulletin and put back the terminal's modes (on POSIX a handler
/// on every signal whose default action ends the process, except those
/// ignored when the program started, and then the signal's own end; a
/// console control handler on Windows), and output failures must show up
/// as failed writes.
void prepareProcess();

/// runProgram on the platform's console on standard output, which is left
/// fit for the shell afterwards; gives the exit status. A failure of the
/// console's last writes is reported to `diagnostics` too.
int runOnStandardConsole(std::span<const std::string> arguments, FileSystem& fs,
                         Diagnostics& diagnostics);

}  // namespace quorl
