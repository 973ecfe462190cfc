// The stalling program (stalling_quorl.cc) run as a child, held at the call
// it stops at until the test signals or continues it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace quorl::testing {

struct StallSetup {
  bool named = false;  ///< no unnamed temporary files (--named)
  bool stop = false;   ///< stops itself and goes on when continued (--stop)
  bool fault = false;  ///< faults itself there, as a bug of the program would (--fault)
  /// Its Nth rename refused, as the folder's permissions would (--refuse N); 0: none.
  int refusedRename = 0;
  /// runs the later passes beside the first whatever the log's size (--beside)
  bool beside = false;
  /// Signals the child starts with ignored, as under nohup.
  std::vector<int> ignored;
};

class StalledRun {
 public:
  /// Starts `stalling_quorl OPERATION N CALLER-LOG BASE-NAME` and waits until
  /// it says it has stalled, or has ended without stalling.
  StalledRun(const std::vector<std::string>& arguments, const StallSetup& setup = {});
  ~StalledRun();
  StalledRun(const StalledRun&) = delete;
  StalledRun& operator=(const StalledRun&) = delete;

  bool stalled() const { return stalled_; }
  pid_t pid() const { return pid_; }
  /// Continues a child that stopped itself.
  void resume();
  /// Waits for the child to end; gives its wait status.
  int wait();
  /// What the child wrote to standard output, once it has ended.
  const std::string& out() const { return out_; }

 private:
  pid_t pid_ = -1;
  int outFd_ = -1;
  bool stalled_ = false;
  bool ended_ = false;
  int status_ = 0;
  std::string out_;
};

}  // namespace quorl::testing
