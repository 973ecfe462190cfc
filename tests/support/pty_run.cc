#include "support/pty_run.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quorl::testing {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::chrono::milliseconds PtyRun::timeOf(std::string_view text) const {
  std::size_t at = output.find(text);
  if (at == std::string::npos) return milliseconds(-1);
  for (const auto& [length, when] : arrivals)
    if (length >= at + text.size()) return when;
  return milliseconds(-1);
}

bool sameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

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
  // The entries added come first, which is where a lookup finds a name.
  std::vector<std::string> added = options.environment;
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

  Clock::time_point start = Clock::now();
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    close(master);
    if (login_tty(slave) != 0) _exit(125);
    if (!directory.empty() && chdir(directory.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(slave);

  Clock::time_point deadline = start + options.limit;
  std::size_t nextAction = 0;
  // When the next action is due, once the text it waits for has come.
  Clock::time_point actionDue = Clock::time_point::max();
  for (;;) {
    // Until the terminal's modes show what the action waits for, they are
    // looked at again every millisecond.
    bool watchingModes = false;
    if (nextAction < options.actions.size() && actionDue == Clock::time_point::max()) {
      const PtyAction& action = options.actions[nextAction];
      if (run.output.find(action.after) != std::string::npos) {
        termios now{};
        watchingModes = action.echoOff && tcgetattr(master, &now) == 0 && (now.c_lflag & ECHO);
        if (!watchingModes) actionDue = Clock::now() + action.delay;
      }
    }
    if (Clock::now() >= actionDue) {
      const PtyAction& action = options.actions[nextAction];
      if (!action.keys.empty() && write(master, action.keys.data(), action.keys.size()) !=
                                      static_cast<ssize_t>(action.keys.size()))
        throw std::runtime_error("typing at the terminal failed");
      if (action.signal != 0) kill(child, action.signal);
      ++nextAction;
      actionDue = Clock::time_point::max();
      continue;
    }
    Clock::time_point wake = std::min(deadline, actionDue);
    auto left = std::chrono::duration_cast<milliseconds>(wake - Clock::now());
    if (Clock::now() >= deadline) {
      kill(child, SIGKILL);
      break;
    }
    pollfd ready{master, POLLIN, 0};
    int polled =
        poll(&ready, 1, watchingModes ? 1 : static_cast<int>(std::max<long>(left.count(), 0) + 1));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) continue;
    char buffer[4096];
    ssize_t got = read(master, buffer, sizeof buffer);
    if (got > 0) {
      run.output.append(buffer, static_cast<std::size_t>(got));
      run.arrivals.emplace_back(run.output.size(),
                                std::chrono::duration_cast<milliseconds>(Clock::now() - start));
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
  if (WIFEXITED(status)) run.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  return run;
}

}  // namespace quorl::testing
