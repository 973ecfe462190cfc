#include "support/program_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <stdexcept>

namespace quorl::testing {

ChildOutcome runChild(const std::string& program, const std::vector<std::string>& arguments,
                      const ChildSetup& setup) {
  // Everything the child needs is made before the fork: after it, the
  // child only makes system calls.
  std::vector<std::string> strings;
  strings.push_back(program);
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  // The entries added come first, which is where a lookup finds a name.
  std::vector<std::string> added = setup.environment;
  if (setup.heldWaits) added.push_back("QUORL_HELD_WAIT_FD=3");
  std::vector<char*> envp;
  for (std::string& entry : added) envp.push_back(entry.data());
  for (char** entry = environ; *entry != nullptr; ++entry) envp.push_back(*entry);
  envp.push_back(nullptr);
  rlimit limit{};
  if (setup.fileSizeLimit) limit.rlim_cur = limit.rlim_max = *setup.fileSizeLimit;
  rlimit stack{};
  if (setup.stackLimit) stack.rlim_cur = stack.rlim_max = *setup.stackLimit;
  rlimit openFiles{};
  if (setup.openFilesLimit) openFiles.rlim_cur = openFiles.rlim_max = *setup.openFilesLimit;
  rlimit addressSpace{};
  if (setup.addressSpaceLimit)
    addressSpace.rlim_cur = addressSpace.rlim_max = *setup.addressSpaceLimit;

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  int errorFds[2] = {-1, -1};
  if (setup.captureStandardError && ::pipe2(errorFds, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(setup.standardOutput ? *setup.standardOutput : pipeFds[1], STDOUT_FILENO);
    if (errorFds[1] >= 0) ::dup2(errorFds[1], STDERR_FILENO);
    int input = setup.standardInput ? *setup.standardInput : ::open("/dev/null", O_RDONLY);
    if (input >= 0) ::dup2(input, STDIN_FILENO);
    // Only the three standard streams reach the program, as from a shell,
    // so that a limit of open files counts the program's own; and the held
    // waits' socket, where a test asks for it.
    int kept = STDERR_FILENO + 1;
    if (setup.heldWaits && ::dup2(*setup.heldWaits, kept++) < 0) ::_exit(126);
    ::close_range(static_cast<unsigned>(kept), ~0U, 0);
    if (setup.umask) ::umask(*setup.umask);
    if (setup.fileSizeLimit) {
      ::signal(SIGXFSZ, SIG_IGN);
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    if (!setup.workingDirectory.empty() && ::chdir(setup.workingDirectory.c_str()) != 0)
      ::_exit(126);
    if (setup.group && (::setgroups(0, nullptr) != 0 || ::setgid(*setup.group) != 0)) ::_exit(126);
    if (setup.user && ::setuid(*setup.user) != 0) ::_exit(126);
    if (setup.timeoutSeconds) ::alarm(*setup.timeoutSeconds);
    if (setup.stackLimit && ::setrlimit(RLIMIT_STACK, &stack) != 0) ::_exit(126);
    if (setup.addressSpaceLimit && ::setrlimit(RLIMIT_AS, &addressSpace) != 0) ::_exit(126);
    if (setup.openFilesLimit && ::setrlimit(RLIMIT_NOFILE, &openFiles) != 0) ::_exit(126);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  if (errorFds[1] >= 0) ::close(errorFds[1]);
  // The child's alone now, so that its end shows when it ends.
  if (setup.heldWaits) ::close(*setup.heldWaits);
  ChildOutcome outcome;
  // Both pipes at once, so that a child filling one is never stuck.
  pollfd ends[2] = {{pipeFds[0], POLLIN, 0}, {errorFds[0], POLLIN, 0}};
  std::string* into[2] = {&outcome.out, &outcome.err};
  char buffer[4096];
  while (ends[0].fd >= 0 || ends[1].fd >= 0) {
    if (::poll(ends, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    for (int i = 0; i < 2; ++i) {
      if (ends[i].fd < 0 || ends[i].revents == 0) continue;
      ssize_t n = ::read(ends[i].fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) {
        into[i]->append(buffer, static_cast<std::size_t>(n));
      } else {
        ::close(ends[i].fd);
        ends[i].fd = -1;
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  if (WIFEXITED(status)) {
    outcome.status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    outcome.signal = WTERMSIG(status);
  }
  return outcome;
}

void logSystemCalls(std::vector<std::string>& environment, const std::string& log) {
  environment.insert(environment.end(),
                     {"LD_PRELOAD=" QUORL_SYSTEM_CALL_LOG_LIBRARY, "QUORL_SYSTEM_CALL_LOG=" + log,
                      // A sanitizer's runtime would refuse to come after it.
                      "ASAN_OPTIONS=verify_asan_link_order=0"});
}

std::vector<std::string> systemCallsOf(const std::string& log) {
  std::vector<std::string> calls;
  const int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return calls;
  std::string logged;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
    logged.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  // A line is whole once its newline is there.
  for (std::size_t at = 0, end; (end = logged.find('\n', at)) != std::string::npos; at = end + 1)
    calls.push_back(logged.substr(at, end - at));
  return calls;
}

long waitsIn(const std::vector<std::string>& calls) {
  return std::count(calls.begin(), calls.end(), "nanosleep");
}

HeldWaits::HeldWaits() {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    throw std::runtime_error("socketpair failed");
  mine_ = ends[0];
  child_ = ends[1];
}

HeldWaits::~HeldWaits() {
  ::close(mine_);
  if (child_ >= 0) ::close(child_);
}

void HeldWaits::giveTo(ChildSetup& setup) {
  setup.heldWaits = child_;
  child_ = -1;
}

// Counts the waits the child has begun since the last look; says whether
// there were any. Its end closed (or failing) is its end.
bool HeldWaits::take(bool block) {
  char begun[64];
  for (;;) {
    const ssize_t got = ::recv(mine_, begun, sizeof begun, block ? 0 : MSG_DONTWAIT);
    if (got > 0) {
      begun_ += got;
      lastKind_ = begun[got - 1];
      return true;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got == 0 || errno != EAGAIN) ended_ = true;
    return false;
  }
}

long HeldWaits::begun() {
  while (take(false)) {
  }
  return begun_;
}

bool HeldWaits::awaitBegun(long count) {
  while (begun_ < count && !ended_) take(true);
  return begun_ >= count;
}

void HeldWaits::letGo() {
  for (; letGo_ < begun_; ++letGo_)
    if (::send(mine_, "", 1, MSG_NOSIGNAL) != 1) break;
}

void HeldWaits::letAllGo() {
  do {
    letGo();
  } while (awaitBegun(begun_ + 1));
}

}  // namespace quorl::testing
