// One bulletin on disk, replaced only when it is complete.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "bulletin/byte_output.h"
#include "io/file_system.h"

namespace quorl {

/// Writes to a new temporary file beside the target: one without a name
/// where the file system has them, else a hidden `.name.XXXXXXXX`, locked
/// while it is written. create() makes it, first removing named temporaries
/// of the same target left by runs that were killed; commit() syncs it,
/// names it if it has no name yet, and renames it over the target. If
/// commit() never succeeds, the destructor removes the temporary file and
/// the target stays as it was.
class BulletinFile final : public ByteOutput {
 public:
  /// What failed, in the order the steps come.
  enum class Step { kCreate, kWrite, kSync, kClose, kRename, kDirectorySync };
  struct Failure {
    Step step;
    int error;  ///< the platform's error code; 0 for a short write
    /// The file the sysop knows: the bulletin's own name (not its
    /// temporary's), or its directory for kDirectorySync.
    std::string path;
  };

  /// Touches no file yet: create() does.
  BulletinFile(FileSystem& fs, std::string target);
  ~BulletinFile() override;
  BulletinFile(const BulletinFile&) = delete;
  BulletinFile& operator=(const BulletinFile&) = delete;

  /// Called once, before anything is put.
  [[nodiscard]] std::optional<Failure> create();
  /// Whether a write has failed. The first failure is kept and nothing is
  /// written after it, so that a writer's puts stay plain; whoever writes
  /// through the file asks here, and commit() gives it too.
  bool failed() const { return failure_.has_value(); }
  const std::optional<Failure>& failure() const { return failure_; }
  [[nodiscard]] std::optional<Failure> commit();

 protected:
  void drain(std::string_view pending) override;

 private:
  Failure failureOf(Step step, int error) const;
  std::string inDirectory(const std::string& name) const;
  void removeAbandonedTemporaries();
  // Each gives 0 or the error of the last attempt.
  int createNamed();
  int nameUnnamed();
  // Calls make(name) with fresh temporary names until one is not taken.
  template <typename Make>
  int underFreshName(Make make);

  FileSystem& fs_;
  std::string target_;
  std::string directory_;
  std::string directoryPrefix_;     ///< the target's directory part, separator and all
  std::string stem_;                ///< ".name." that temporary names start with
  std::string temporary_;           ///< empty while the file has no name
  std::optional<Failure> failure_;  ///< the first write's that failed
  FileHandle fd_ = kNoFile;
  std::uint64_t written_ = 0;        ///< bytes written to the file so far
  std::uint64_t writebackFrom_ = 0;  ///< first byte not yet handed to writeback
  bool committed_ = false;
};

/// Removes the temporary file of the bulletin being written, if there is
/// one, so that a run stopped by a signal leaves nothing behind. Safe to call
/// from a signal handler.
void removeUnfinishedBulletin() noexcept;

}  // namespace quorl
