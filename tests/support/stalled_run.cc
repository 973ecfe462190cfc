#include "support/stalled_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace quorl::testing {

StalledRun::StalledRun(const std::vector<std::string>& arguments, const StallSetup& setup) {
  std::vector<std::string> strings = {QUORL_STALLING_BINARY};
  if (setup.named) strings.push_back("--named");
  if (setup.stop) strings.push_back("--stop");
  if (setup.fault) strings.push_back("--fault");
  if (setup.refusedRename != 0) {
    strings.push_back("--refuse");
    strings.push_back(std::to_string(setup.refusedRename));
  }
  if (setup.beside) strings.push_back("--beside");
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  int said[2];
  int out[2];
  if (::pipe2(said, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::dup2(out[1], 1);
    ::dup2(said[1], 2);
    for (int signal : setup.ignored) ::signal(signal, SIG_IGN);
    // A sanitizer's build keeps the fault signals for itself unless told
    // not to, and the program would then not handle them as it does.
    std::string sanitizer = "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
    if (const char* given = ::getenv("ASAN_OPTIONS"))
      sanitizer = std::string(given) + ":" + sanitizer;
    ::setenv("ASAN_OPTIONS", sanitizer.c_str(), 1);
    // Signals that dump core must not leave a core file behind.
    rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(said[1]);
  ::close(out[1]);
  outFd_ = out[0];
  std::string heard;
  char buffer[64];
  for (;;) {
    ssize_t n = ::read(said[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    heard.append(buffer, static_cast<std::size_t>(n));
    if (heard.find("stalled\n") != std::string::npos) break;
  }
  ::close(said[0]);
  stalled_ = heard.find("stalled\n") != std::string::npos;
  if (stalled_ && setup.stop) {
    int status = 0;
    while (::waitpid(pid_, &status, WUNTRACED) < 0 && errno == EINTR) {
    }
    if (!WIFSTOPPED(status)) {
      ended_ = true;
      status_ = status;
    }
  }
}

StalledRun::~StalledRun() {
  // A collected child's pid may be reused, so it must not be signalled. SIGKILL also ends a
  // stopped child.
  if (!ended_) {
    ::kill(pid_, SIGKILL);
    wait();
  }
  if (outFd_ >= 0) ::close(outFd_);
}

void StalledRun::resume() { ::kill(pid_, SIGCONT); }

// Later calls return the stored status, which is the raw wait status, to be taken apart with
// WIFEXITED and its kin.
int StalledRun::wait() {
  if (!ended_) {
    while (::waitpid(pid_, &status_, 0) < 0) {
      if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    ended_ = true;
    char buffer[4096];
    for (;;) {
      ssize_t n = ::read(outFd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      out_.append(buffer, static_cast<std::size_t>(n));
    }
  }
  return status_;
}

}  // namespace quorl::testing
