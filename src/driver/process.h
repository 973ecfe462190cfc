// The process around a run: what stops it, its memory and stack, the real
// console and standard error, the exit status. runProcess is main() with
// the platform's file system (process.cc); a test program can hand in a
// file system and a console of its own and keep everything else. The rest
// is the platform's side, one file per platform (posix_process.cc,
// windows_process.cc, dos_process.cc).
#pragma once

#include <cstddef>

#include "console/console.h"
#include "driver/outcome.h"
#include "io/file_system.h"

namespace quorl {

/// Runs the program as main() does, around one run (run.h), on the
/// platform's standard console, and gives the exit status.
int runProcess(int argc, char** argv, FileSystem& fs);
/// The same on `console`: a test program hands in the real console with
/// its pauses shortened, so that a test need not sit through them.
int runProcess(int argc, char** argv, FileSystem& fs, Console& console);

/// Before the run: what stops the process must first remove the unfinished
/// temporary bulletin and put back the terminal's modes (on POSIX a handler
/// on every signal whose default action ends the process, except those
/// ignored when the program started, and then the signal's own end; a
/// console control handler on Windows), and output failures must show up
/// as failed writes.
void prepareProcess();

/// Holds back what stops the process (a signal, Ctrl+C, Ctrl-Break) while
/// the bulletins are put in place one after another, so that a stop never
/// leaves some of them new and some old: it is acted on once the hold ends,
/// by ending the run at once, with status 0 once bulletinsInPlace() has
/// been called, else as the stop ends it. One at a time.
class StopsHeld {
 public:
  StopsHeld();
  ~StopsHeld();
  StopsHeld(const StopsHeld&) = delete;
  StopsHeld& operator=(const StopsHeld&) = delete;
};

/// Whether a stop has come while StopsHeld holds them back, for a test's
/// file system that waits for one at a chosen call.
bool stopHeldBack() noexcept;

/// From here on all three new bulletins are in place: a stop, held back or
/// later, ends the run at once with status 0 (without the title picture).
void bulletinsInPlace() noexcept;

/// Ends the process at once for want of memory or stack, as a runtime
/// error ends a run: what a signal would undo is undone, "Runtime error NNN
/// at 0000:OOOO." goes to standard output and `why` (a whole line) to
/// standard error, and NNN is the status. Only system calls, so it works
/// where nothing more can be allocated.
[[noreturn]] void endForLackOf(int number, Operation operation, const char* why) noexcept;

/// The stack limit a run has, in bytes; 0 where there is none to learn.
std::size_t stackLimit();

/// Whether a lone "--version" names the program and its version on
/// standard output instead of a run. Not on DOS, where the usage screen
/// answers it as it does any other wrong argument list.
bool takesVersionOption();

/// What the usage screen's line on standard error ends with, to point the
/// sysop to the platform's reference ("; see man quorl"), or nothing.
const char* usageReference();

}  // namespace quorl
