#include "bulletin/run_lock.h"

#include "io/temporary_name.h"

namespace quorl {
namespace {

// One try per pause of waitForOtherRun (50 ms).
constexpr int kTries = RunLock::kWaitSeconds * 20;

}  // namespace

RunLock::RunLock(FileSystem& fs, const std::string& base) : fs_(fs) {
  const std::size_t start = fileNameStart(base);
  path_ = base.substr(0, start) + runLockName(std::string_view(base).substr(start));
}

RunLock::~RunLock() { static_cast<void>(giveBack()); }

int RunLock::giveBack() {
  if (lock_ == kNoFile) return 0;
  const FileHandle lock = lock_;
  lock_ = kNoFile;
  return fs_.unlockRun(path_, lock);
}

int RunLock::take(RunLockState* state) {
  *state = RunLockState::kBusy;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (attempt > 0) fs_.waitForOtherRun();
    if (int error = fs_.lockRun(path_, &lock_, state); error != 0) return error;
    if (*state == RunLockState::kTaken) return keepIfOwned(state);
    if (*state != RunLockState::kBusy) return 0;
  }
  return 0;
}

// A lock file another user owns could be held, or removed, at that user's
// will, and so is never the run's, whatever the platform's lockRun took it
// for: the lock is given back, which leaves such a file as it is. An owner
// that cannot be learnt (a FAT drive) is no reason to refuse it.
int RunLock::keepIfOwned(RunLockState* state) {
  bool owned = true;
  if (fs_.ownedByUser(lock_, &owned) != 0 || owned) return 0;
  static_cast<void>(giveBack());
  *state = RunLockState::kOtherOwner;
  return 0;
}

// The file system keeps what its lock calls made, from the moment the
// file has its name, so that no signal comes between the two.
void removeRunLock() noexcept { removeRunLockFromSignalHandler(); }

}  // namespace quorl
