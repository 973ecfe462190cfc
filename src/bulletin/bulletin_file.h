// One bulletin on disk, replaced only when it is complete.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "bulletin/byte_output.h"
#include "io/file_system.h"

namespace quorl {

/// How the leftovers of a bulletin are told from everything else: the bytes
/// the program writes first into it, and files that are never removed
/// whatever their name (the caller log, the bulletins).
struct LeftoverRules {
  std::string_view firstBytes;
  std::span<const FileIdentity> keep;
  std::span<const std::string> keepPaths;  ///< the files these name, through any name
};

/// Writes to a new temporary file beside the target: one without a name
/// where the file system has them, else a hidden one in the name form of
/// io/temporary_name.h, locked from its creation until after its rename.
/// create() makes it, first removing temporaries of the same target that
/// killed runs left, but only what is surely one: that name form, a
/// regular file reached without a link, the user's own, none of
/// `rules.keep` or `rules.keepPaths`, beginning with `rules.firstBytes` (or
/// a start of them), and not locked by a run still writing it. Then, in
/// this order: finish() ends the writing and starts the disk on what is
/// left; seal() syncs the file, names it if it has no name yet and closes
/// it; replace() renames it over the target; syncDirectory() makes the
/// rename durable. So several bulletins can be written and sealed before
/// any is put in place; commit() does all four for one. Until replace()
/// succeeds, the destructor removes the temporary file and the target
/// stays as it was.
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
    /// Said instead of the platform's reason where there is no code; null
    /// otherwise.
    const char* reason = nullptr;
    /// The file system's own case beside the code (a file held open).
    IoFault fault = IoFault::kNone;
  };

  /// Touches no file yet: create() does.
  BulletinFile(FileSystem& fs, std::string target);
  ~BulletinFile() override;
  BulletinFile(const BulletinFile&) = delete;
  BulletinFile& operator=(const BulletinFile&) = delete;

  /// Called once, before anything is put. Without rules nothing is taken
  /// for a leftover.
  [[nodiscard]] std::optional<Failure> create(const LeftoverRules& rules = {});
  /// Whether a write has failed. The first failure is kept and nothing is
  /// written after it, so that a writer's puts stay plain; whoever writes
  /// through the file asks here, and finish() gives it too.
  bool failed() const { return failure_.has_value(); }
  const std::optional<Failure>& failure() const { return failure_; }
  /// After the last put (nothing may be put after it): writes what is
  /// pending, and, where the disk was asked to start on the file as it
  /// grew, asks it to start on the rest.
  [[nodiscard]] std::optional<Failure> finish();
  /// After finish(): syncs the file, gives it its name if it has none yet,
  /// and closes it, keeping its lock until after the rename.
  [[nodiscard]] std::optional<Failure> seal();
  /// After seal(): renames the file over the target.
  [[nodiscard]] std::optional<Failure> replace();
  /// After replace(): makes the renames in the target's directory durable.
  [[nodiscard]] std::optional<Failure> syncDirectory();
  /// finish(), seal(), replace() and syncDirectory(), for one file alone.
  [[nodiscard]] std::optional<Failure> commit();

 protected:
  void drain(std::string_view pending) override;

 private:
  Failure failureOf(Step step, int error, const char* reason = nullptr) const;
  std::string inDirectory(const std::string& name) const;
  void removeAbandonedTemporaries(const LeftoverRules& rules);
  bool isLeftover(FileHandle file, const LeftoverRules& rules);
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
  std::string fileName_;            ///< the target's name without its directory
  std::string temporary_;           ///< empty while the file has no name
  std::optional<Failure> failure_;  ///< the first write's that failed
  FileHandle fd_ = kNoFile;
  FileHandle holder_ = kNoFile;      ///< keeps the lock from seal() to replace()
  std::uint64_t written_ = 0;        ///< bytes written to the file so far
  std::uint64_t writebackFrom_ = 0;  ///< first byte not yet handed to writeback
  bool committed_ = false;
  int slot_;  ///< where its name is kept for a signal handler, or -1
};

/// Removes the temporary files of the bulletins being written, if there are
/// any, so that a run stopped by a signal leaves nothing behind. Safe to
/// call from a signal handler.
void removeUnfinishedBulletin() noexcept;

}  // namespace quorl
