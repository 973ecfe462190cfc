#include "driver/process.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>

#include "bulletin/bulletin_file.h"
#include "bulletin/run_lock.h"
#include "console/posix_console.h"

namespace quorl {
namespace {

// Everything a signal that ends the run undoes first: a scheduler's timeout
// or a sysop's Ctrl-C must not leave a hidden temporary bulletin behind, nor
// the terminal in the title pause's modes. Only signal-safe calls.
void cleanUpBeforeTheEnd() noexcept {
  removeUnfinishedBulletin();
  removeRunLock();
  restoreTerminalModes();
}

// Then the signal ends the process as it would have, so the parent still
// sees it (a shell's status 128 + its number).
[[noreturn]] void endBySignal(int signal) {
  cleanUpBeforeTheEnd();
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(signal, &standard, nullptr);
  sigset_t just;
  sigemptyset(&just);
  sigaddset(&just, signal);
  sigprocmask(SIG_UNBLOCK, &just, nullptr);
  raise(signal);
  ::_exit(128 + signal);  // not reached: the signal's default action ends it
}

bool isFault(int signal) {
  return signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL;
}

// Where a run is: the bulletins not yet being put in place, being put in
// place (StopsHeld), or all in place (bulletinsInPlace).
enum Placing : sig_atomic_t { kBefore, kPlacing, kPlaced };
volatile sig_atomic_t placing = kBefore;
// A fault signal another process sent while the bulletins were being put
// in place, which cannot be blocked as the others are.
volatile sig_atomic_t faultHeldBack = 0;
// Set for as long as a StopsHeld lasts: the set may be in place already
// while the old copies still go, which such a signal must wait for too.
volatile sig_atomic_t holding = 0;

// A fault of the program's own (the kernel's si_code is positive) ends it
// at once, whatever it was doing: it cannot go on. The same signal sent by
// another process (kill, sigqueue, tgkill: SI_USER and the other codes
// of 0 or less) is a stop like any other.
extern "C" void onStop(int signal, siginfo_t* info, void*) {
  const bool ownFault = isFault(signal) && info != nullptr && info->si_code > 0;
  if (!ownFault) {
    if (placing == kPlacing || holding != 0) {
      faultHeldBack = signal;
      return;
    }
    if (placing == kPlaced) {
      cleanUpBeforeTheEnd();
      ::_exit(0);
    }
  }
  endBySignal(signal);
}

// Signals whose default action is to ignore, stop or continue, and the two
// that cannot be caught.
bool endsTheProcess(int signal) {
  // clang-format off
  switch (signal) {
    case SIGCHLD: case SIGCONT: case SIGSTOP: case SIGTSTP: case SIGTTIN:
    case SIGTTOU: case SIGURG: case SIGWINCH: case SIGKILL:
      return false;
    default:
      return true;
  }
  // clang-format on
}

// Puts `action` in for the signal where its action was the default, in one
// call where it was (as for nearly every signal), two where it was not: the
// one found is put back. Signals are held meanwhile (prepareProcess), so
// none meets the action put in for a moment; one that came meanwhile to a
// signal ignored again is dropped.
void takeUnlessTaken(int signal, const struct sigaction& action) {
  struct sigaction was {};
  // Numbers the C library keeps for itself fail here and are left alone.
  if (sigaction(signal, &action, &was) != 0) return;
  if ((was.sa_flags & SA_SIGINFO) || was.sa_handler != SIG_DFL) sigaction(signal, &was, nullptr);
}

// The mask before a StopsHeld, given back when it ends.
sigset_t maskBeforeHold;

}  // namespace

// A pending signal is delivered, and so ends the run, when the mask is given
// back. The fault signals are never blocked: blocked, a fault of the
// program's own would end it without the clean-up; one sent by another
// process waits in faultHeldBack instead.
StopsHeld::StopsHeld() {
  sigset_t stops;
  sigfillset(&stops);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigdelset(&stops, fault);
  pthread_sigmask(SIG_BLOCK, &stops, &maskBeforeHold);
  placing = kPlacing;
  holding = 1;
}

StopsHeld::~StopsHeld() {
  holding = 0;
  if (placing == kPlacing) placing = kBefore;
  pthread_sigmask(SIG_SETMASK, &maskBeforeHold, nullptr);
  if (const int fault = faultHeldBack; fault != 0) {
    faultHeldBack = 0;
    ::raise(fault);
  }
}

void bulletinsInPlace() noexcept { placing = kPlaced; }

bool stopHeldBack() noexcept {
  sigset_t pending;
  return faultHeldBack != 0 || (sigpending(&pending) == 0 && !sigisemptyset(&pending));
}

void prepareProcess() {
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  // A closed pipe and a file-size limit must show up as failed writes, not
  // kill the program silently.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int signal : {SIGPIPE, SIGXFSZ}) takeUnlessTaken(signal, ignore);

  // Every other signal that would end the process, unless it was ignored
  // when the program started (nohup, a shell's background jobs) or a
  // runtime (a sanitizer) already handles it.
  struct sigaction handler {};
  handler.sa_sigaction = onStop;
  handler.sa_flags = SA_SIGINFO;
  // Nothing else runs the clean-up while it is running.
  sigfillset(&handler.sa_mask);
  for (int signal = 1; signal <= SIGRTMAX; ++signal) {
    if (signal == SIGPIPE || signal == SIGXFSZ || !endsTheProcess(signal)) continue;
    takeUnlessTaken(signal, handler);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void endForLackOf(int number, Operation operation, const char* why) noexcept {
  cleanUpBeforeTheEnd();
  char line[kRuntimeErrorLineRoom];
  const int length = formatRuntimeErrorLine(line, number, Subject::kConsole, operation, "\r\n");
  if (length > 0) {
    [[maybe_unused]] const ssize_t out = ::write(1, line, static_cast<std::size_t>(length));
  }
  [[maybe_unused]] const ssize_t err = ::write(2, why, std::strlen(why));
  ::_exit(number);
}

std::size_t stackLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_STACK, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<std::size_t>(limit.rlim_cur);
}

bool takesVersionOption() { return true; }

// The package installs the manual page beside the program.
const char* usageReference() { return "; see man quorl"; }

}  // namespace quorl
