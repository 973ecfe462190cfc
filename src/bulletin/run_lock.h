// The turn of one base name: runs on the same base name write their
// bulletins one after another, never at once, so a set is always one run's.
#pragma once

#include <string>

#include "io/file_system.h"

namespace quorl {

/// The lock beside the bulletins (temporary_name.h names it), held from
/// before the first bulletin to after the last, and removed when given
/// back, so a run leaves no file of it behind.
class RunLock {
 public:
  /// How long a run waits for another run on its base name to finish.
  static constexpr int kWaitSeconds = 30;

  RunLock(FileSystem& fs, const std::string& base);
  /// Gives the turn back, if it was taken.
  ~RunLock();
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;

  /// Takes the turn, waiting up to kWaitSeconds while another run holds it.
  /// Gives the platform's error for a lock that cannot be made, else 0 with
  /// *state kTaken; kBusy when the other run has not finished by then; or,
  /// at once, what the file at the lock's name is that no run can take (a
  /// file another user owns among them, asked of the file system once the
  /// lock is taken).
  [[nodiscard]] int take(RunLockState* state);
  /// Gives the turn back now, removing the lock file: 0, or the
  /// platform's error for a lock file that could not be removed.
  [[nodiscard]] int giveBack();
  const std::string& path() const { return path_; }

 private:
  // After lockRun has taken the lock: gives it back with *state
  // kOtherOwner where its file is another user's.
  [[nodiscard]] int keepIfOwned(RunLockState* state);

  FileSystem& fs_;
  std::string path_;
  FileHandle lock_ = kNoFile;
};

/// Removes the lock file of the turn being held, if any, so that a run
/// stopped by a signal leaves nothing behind. Safe to call from a signal
/// handler.
void removeRunLock() noexcept;

}  // namespace quorl
