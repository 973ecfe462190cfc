#include "bulletin/run_lock.h"

#include <atomic>
#include <csignal>
#include <cstring>

#include "io/temporary_name.h"
#include "quorl_platform.h"

namespace quorl {
namespace {

// One try per pause of waitForOtherRun (50 ms).
constexpr int kTries = RunLock::kWaitSeconds * 20;

// The lock held, where a signal handler can reach it without allocating.
// Noted only once the lock is held: a run that has not won it must never
// remove the file of the run that has.
char heldPath[kPlatformPathRoom];
volatile std::sig_atomic_t holding = 0;

void noteHeld(const std::string& path) {
  if (path.size() >= sizeof heldPath) return;
  std::memcpy(heldPath, path.c_str(), path.size() + 1);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  holding = 1;
}

}  // namespace

RunLock::RunLock(FileSystem& fs, const std::string& base) : fs_(fs) {
  const std::size_t start = fileNameStart(base);
  path_ = base.substr(0, start) + runLockName(std::string_view(base).substr(start));
}

RunLock::~RunLock() {
  if (lock_ == kNoFile) return;
  // Forgotten first: a signal now leaves the file, never removes another's.
  holding = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  fs_.unlockRun(path_, lock_);
}

int RunLock::take() {
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (attempt > 0) fs_.waitForOtherRun();
    bool busy = false;
    if (int error = fs_.lockRun(path_, &lock_, &busy); error != 0) return error;
    if (!busy) {
      noteHeld(path_);
      return 0;
    }
  }
  return kStillHeld;
}

void removeRunLock() noexcept {
  if (holding) removeRunLockFromSignalHandler(heldPath);
  holding = 0;
}

}  // namespace quorl
