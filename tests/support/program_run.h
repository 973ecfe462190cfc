// Runs the built program as a child process, the way a shell would, with
// standard output going to a pipe (so the console is in plain mode), and
// standard error to another one if asked.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace quorl::testing {

struct ChildSetup {
  /// The child's umask; unchanged when not given.
  std::optional<mode_t> umask;
  /// A file size limit in bytes; SIGXFSZ is then ignored, so writing past
  /// it fails with EFBIG as on a full disk.
  std::optional<unsigned long> fileSizeLimit;
  /// Where the child starts; the test's own directory when empty.
  std::string workingDirectory;
  /// User and group to run as (needs root); unchanged when not given.
  std::optional<uid_t> user;
  std::optional<gid_t> group;
  /// Standard input; /dev/null when not given.
  std::optional<int> standardInput;
  /// Standard output instead of the pipe (ChildOutcome::out stays empty).
  std::optional<int> standardOutput;
  /// Standard error into ChildOutcome::err instead of the test's own.
  bool captureStandardError = false;
  /// Ended by SIGALRM if it runs longer than this many seconds.
  std::optional<unsigned> timeoutSeconds;
  /// Limits of the stack and of the address space in bytes, as `ulimit -s`
  /// and `ulimit -v` set them.
  std::optional<unsigned long> stackLimit;
  std::optional<unsigned long> addressSpaceLimit;
  /// The most files the child may have open, as `ulimit -n` sets it.
  std::optional<unsigned long> openFilesLimit;
  /// NAME=value entries added to the test's own environment for the child.
  std::vector<std::string> environment;
  /// The child's end of a HeldWaits, handed to it as descriptor 3.
  std::optional<int> heldWaits;
};

struct ChildOutcome {
  std::string out;  ///< everything written to standard output
  std::string err;  ///< the same for standard error, if captured
  int status = -1;  ///< exit status, or -1 when killed by a signal
  int signal = 0;   ///< the signal that ended it, if any
};

/// The waits of a quick_quorl child for a writer or for another run, each
/// held until the test lets it go: the child says on a socket when one
/// begins and waits there for the test's answer. So a test does what a
/// wait is for (finishes a call, ends another run) while the child surely
/// waits, however slowly either runs.
class HeldWaits {
 public:
  HeldWaits();
  ~HeldWaits();
  HeldWaits(const HeldWaits&) = delete;
  HeldWaits& operator=(const HeldWaits&) = delete;

  /// Has the child that `setup` starts hold its waits here; once for one
  /// child, whose end of the socket runChild then closes on this side.
  void giveTo(ChildSetup& setup);
  /// The waits the child has begun so far, without waiting.
  long begun();
  /// Waits until the child has begun its `count`th wait, or has ended;
  /// says whether it had begun that wait.
  bool awaitBegun(long count);
  /// Lets every wait begun so far go on.
  void letGo();
  /// Lets every wait go on as it begins, until the child ends.
  void letAllGo();
  /// Whether a wait has begun that has not been let go, and whether it is
  /// a wait for another run (not for a writer); as of the last look.
  bool waiting() const { return letGo_ < begun_; }
  bool waitingForOtherRun() const { return waiting() && lastKind_ == 'r'; }
  /// Whether the child has ended, as of the last look.
  bool ended() const { return ended_; }

 private:
  bool take(bool block);

  int mine_ = -1;
  int child_ = -1;
  long begun_ = 0;
  long letGo_ = 0;
  char lastKind_ = 0;
  bool ended_ = false;
};

/// Runs `program` with the arguments (not counting the program name) and
/// waits for it.
ChildOutcome runChild(const std::string& program, const std::vector<std::string>& arguments,
                      const ChildSetup& setup = {});

/// Adds to `environment` what has the child write down its durable system
/// calls and its waits into the file `log` (tests/support/system_call_log.cc).
void logSystemCalls(std::vector<std::string>& environment, const std::string& log);

/// The lines written to `log` so far, each without its newline; none when
/// there is no such file yet.
std::vector<std::string> systemCallsOf(const std::string& log);

/// How many of `calls` are waits for a writer or for another run.
long waitsIn(const std::vector<std::string>& calls);

}  // namespace quorl::testing
