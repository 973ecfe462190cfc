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
/// create() makes it, first tidying what killed runs left of the same
/// target: a temporary is removed only when it is surely one (that name
/// form, a regular file reached without a link, the user's own, none of
/// `rules.keep` or `rules.keepPaths`, beginning with `rules.firstBytes` or
/// a start of them, and not locked by a run still writing it); an old
/// bulletin kept aside is removed where it is a second name of the target
/// or surely a leftover, and put back where the target's name is empty.
/// Then, in this order: finish() ends the writing and starts the disk on
/// what is left; syncData() syncs it; seal() names it if it has no name
/// yet and closes it; keepOld() gives the old bulletin a second name;
/// replace() renames the new one over the target; syncDirectory() makes
/// the rename durable; dropOld() removes the old one's second name. So
/// several bulletins can be written and sealed before any is put in place,
/// and putBack() undoes a replace() while the old one is kept, or
/// withdraw() does, keeping the new one for another try. commit()
/// finishes, seals, replaces and syncs one alone, keeping no old one.
/// Until replace() succeeds, the destructor removes
/// the temporary file and the target stays as it was.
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

  /// Before create(): the file is made and written on a thread of its own
  /// while a stop may be handled on another, which then removes whatever
  /// of it has a name, and waits for a name being given to it meanwhile.
  void writtenBeside() { beside_ = true; }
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
  /// After finish(): syncs the file.
  [[nodiscard]] std::optional<Failure> syncData();
  /// After finish(): syncs the file unless syncData() has, gives it its
  /// name if it has none yet, and closes it, keeping its lock until after
  /// the rename.
  [[nodiscard]] std::optional<Failure> seal();
  /// After seal(): gives the old bulletin at the target, if there is one, a
  /// second name beside it (see oldCopy()), so that the target's name never
  /// lacks a file and putBack() can give the old one back. Where the file
  /// system has no such links, replace() moves the old one aside instead,
  /// just before the new one takes its name.
  [[nodiscard]] std::optional<Failure> keepOld();
  /// After seal() (and keepOld()): renames the file over the target. Where
  /// the old one was moved aside and the new one then failed to take its
  /// name, the old one is moved back; targetEmpty() says whether that too
  /// failed.
  [[nodiscard]] std::optional<Failure> replace();
  /// After replace() and before dropOld(): the old bulletin back at the
  /// target, or, where there was none, the new one removed.
  [[nodiscard]] std::optional<Failure> putBack();
  /// After replace() and before dropOld(), where the set is to be tried
  /// again: the old bulletin back at the target as putBack() puts it, and
  /// the new one under a temporary name of its own again, sealed and
  /// locked, for another keepOld() and replace(); *kept says whether it is.
  /// Where it cannot be (no links, or no name for it), the new one is lost
  /// as with putBack(), whose failures it gives.
  [[nodiscard]] std::optional<Failure> withdraw(bool* kept);
  /// Removes the old bulletin's second name, once it is no longer needed.
  void dropOld();
  /// Where the old bulletin is kept meanwhile; empty while it is not.
  const std::string& oldCopy() const { return old_; }
  /// Whether the target's name lacks a file: the old one moved aside (to
  /// oldCopy()) could not be moved back.
  bool targetEmpty() const { return oldState_ == OldState::kMovedAside && !committed_; }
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
  void removeIfAbandoned(const std::string& path, const LeftoverRules& rules);
  void tidyOldCopy(const std::string& path, const LeftoverRules& rules);
  // With `ownBytes`, only a file that begins as the program's own do.
  bool isLeftover(FileHandle file, const LeftoverRules& rules, bool ownBytes = true);
  // Each gives 0 or the error of the last attempt.
  int createNamed();
  int nameUnnamed();
  // Calls make(name) with fresh temporary names until one is not taken.
  template <typename Make>
  int underFreshName(Make make);
  // The same for the old bulletin's name (old_).
  template <typename Make>
  int underOldName(Make make);

  /// Where the old bulletin is: not kept (there is none, or it is back),
  /// under a second name, to be moved aside by replace(), or moved aside.
  enum class OldState { kNone, kLinked, kToMoveAside, kMovedAside };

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
  bool synced_ = false;
  bool beside_ = false;
  OldState oldState_ = OldState::kNone;
  std::string old_;  ///< the old bulletin's name meanwhile
  int slot_;         ///< where its name is kept for a signal handler, or -1
};

/// Removes the temporary files of the bulletins being written, if there are
/// any, so that a run stopped by a signal leaves nothing behind. Safe to
/// call from a signal handler.
void removeUnfinishedBulletin() noexcept;

/// Whether removeUnfinishedBulletin has begun (the process is ending), for
/// a test that holds a pass thread until a stop is being handled.
bool stopUnderWay() noexcept;

/// The open handles of the bulletins being written, at most `room` of them
/// into `handles`, and how many there are: where a removed file stays until
/// its last handle closes, a stop closes them itself.
int unfinishedHandles(FileHandle* handles, int room) noexcept;

}  // namespace quorl
