#include "support/pty_run.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quorl::testing {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

bool sameModes(const termios& a, const termios& b) {
  // Compared field by field, because a memcmp of the whole struct would take in padding bytes as
  // well.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

namespace {

// Whether a whole line is waiting to be read at the program's end of the
// terminal. Looked at through a descriptor of the test's own, open only for
// the look, so that the terminal still ends when the program closes it.
bool lineWaiting(const std::string& slaveName) {
  const int fd = open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  pollfd ready{fd, POLLIN, 0};
  const bool waiting = poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN) != 0;
  close(fd);
  return waiting;
}

}  // namespace

PtyRun runInPty(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& directory, int columns, int rows, std::chrono::seconds limit) {
  PtyOptions options;
  options.columns = columns;
  options.rows = rows;
  options.limit = limit;
  return runInPty(program, arguments, directory, options);
}

PtyRun runInPty(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& directory, const PtyOptions& options) {
  // Everything the child needs is prepared before the fork.
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The program's end of the held pause stays open in it; the test's end
  // is written to once for each pause the test ends.
  int pauseEnds[2] = {-1, -1};
  if (options.heldPause && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pauseEnds) != 0)
    throw std::runtime_error("socketpair failed");
  // The entries added come first, which is where a lookup finds a name.
  std::vector<std::string> added = options.environment;
  if (options.heldPause) added.push_back("QUORL_HELD_PAUSE_FD=" + std::to_string(pauseEnds[0]));
  std::vector<char*> envp;
  for (std::string& entry : added) envp.push_back(entry.data());
  for (char** entry = environ; *entry != nullptr; ++entry) envp.push_back(*entry);
  envp.push_back(nullptr);

  termios rawModes{};
  cfmakeraw(&rawModes);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(options.columns);
  size.ws_row = static_cast<unsigned short>(options.rows);

  PtyRun run;
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, options.raw ? &rawModes : nullptr, &size) != 0)
    throw std::runtime_error("openpty failed");
  tcgetattr(master, &run.modesBefore);
  char slaveName[128] = {};
  if (ptsname_r(master, slaveName, sizeof slaveName) != 0)
    throw std::runtime_error("ptsname_r failed");

  Clock::time_point start = Clock::now();
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    close(master);
    if (pauseEnds[0] >= 0 && fcntl(pauseEnds[0], F_SETFD, 0) != 0) _exit(125);
    // Signals as a terminal's shell leaves them, whatever the test's own
    // are: a test run as a background job has SIGINT and SIGQUIT ignored.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
      struct sigaction now {};
      if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN)
        sigaction(signal, &standard, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (login_tty(slave) != 0) _exit(125);
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(slave);
  if (pauseEnds[0] >= 0) close(pauseEnds[0]);

  Clock::time_point deadline = start + options.limit;
  std::size_t nextAction = 0;
  // The held pauses the program has begun, and those the test has ended.
  int pausesBegun = 0;
  int pausesEnded = 0;
  for (;;) {
    char begun[16];
    for (ssize_t got;
         pauseEnds[1] >= 0 && (got = recv(pauseEnds[1], begun, sizeof begun, MSG_DONTWAIT)) > 0;)
      pausesBegun += static_cast<int>(got);
    // Once the text an action waits for has come, the terminal is looked
    // at again every millisecond until it shows what else the action waits
    // for.
    bool watching = false;
    if (nextAction < options.actions.size() &&
        run.output.find(options.actions[nextAction].after) != std::string::npos) {
      const PtyAction& action = options.actions[nextAction];
      termios now{};
      watching = (action.echoOff && tcgetattr(master, &now) == 0 && (now.c_lflag & ECHO)) ||
                 (action.inPause && pausesBegun == pausesEnded) ||
                 (action.lineWaiting && !lineWaiting(slaveName));
      if (!watching) {
        if (!action.keys.empty() && write(master, action.keys.data(), action.keys.size()) !=
                                        static_cast<ssize_t>(action.keys.size()))
          throw std::runtime_error("typing at the terminal failed");
        // A program already gone has no pause left to end.
        if (action.endPause) {
          static_cast<void>(send(pauseEnds[1], "", 1, MSG_NOSIGNAL));
          ++pausesEnded;
        }
        if (action.signal != 0) kill(child, action.signal);
        run.outputAtAction.push_back(run.output.size());
        ++nextAction;
        continue;
      }
    }
    auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
    if (Clock::now() >= deadline) {
      kill(child, SIGKILL);
      break;
    }
    pollfd ready{master, POLLIN, 0};
    int polled =
        poll(&ready, 1, watching ? 1 : static_cast<int>(std::max<long>(left.count(), 0) + 1));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) continue;
    char buffer[4096];
    ssize_t got = read(master, buffer, sizeof buffer);
    if (got > 0) {
      run.output.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO: the program has closed its side of the terminal
    }
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  run.elapsed = std::chrono::duration_cast<milliseconds>(Clock::now() - start);
  // The master side reads the modes the terminal was left with.
  tcgetattr(master, &run.modesAfter);
  close(master);
  if (pauseEnds[1] >= 0) close(pauseEnds[1]);
  if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

}  // namespace quorl::testing
