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
extern "C" void endBySignal(int signal) {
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

bool hasDefaultAction(int signal) {
  struct sigaction now {};
  return sigaction(signal, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) &&
         now.sa_handler == SIG_DFL;
}

// The mask before a StopsHeld, given back when it ends.
sigset_t maskBeforeHold;

}  // namespace

// A pending signal is delivered, and so ends the run, when the mask is given
// back. Faults the program itself raises are never held: blocked, they
// would end it without the clean-up.
StopsHeld::StopsHeld() {
  sigset_t stops;
  sigfillset(&stops);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigdelset(&stops, fault);
  pthread_sigmask(SIG_BLOCK, &stops, &maskBeforeHold);
}

StopsHeld::~StopsHeld() { pthread_sigmask(SIG_SETMASK, &maskBeforeHold, nullptr); }

void prepareProcess() {
  // A closed pipe and a file-size limit must show up as failed writes, not
  // kill the program silently.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int signal : {SIGPIPE, SIGXFSZ})
    if (hasDefaultAction(signal)) sigaction(signal, &ignore, nullptr);

  // Every other signal that would end the process, unless it was ignored
  // when the program started (nohup, a shell's background jobs) or a
  // runtime (a sanitizer) already handles it.
  struct sigaction handler {};
  handler.sa_handler = endBySignal;
  // Nothing else runs the clean-up while it is running.
  sigfillset(&handler.sa_mask);
  for (int signal = 1; signal <= SIGRTMAX; ++signal) {
    if (signal == SIGPIPE || signal == SIGXFSZ || !endsTheProcess(signal)) continue;
    // Numbers the C library keeps for itself fail here and are left alone.
    if (hasDefaultAction(signal)) sigaction(signal, &handler, nullptr);
  }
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
