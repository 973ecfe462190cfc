// A file system that is the real one except where a test makes it fail: the
// Nth call of one operation gives a chosen errno, or a write that writes
// nothing. A test can also run its own code just before a call (append to
// the log, cut it, swap it), and it keeps a trace of every call, so a test
// can find out which call belongs to which bulletin. Two things differ from
// the real one unless a test asks: it refuses unnamed temporary files, so
// every temporary has a name a test can follow, and waitForWriter and
// waitForOtherRun wait for nothing. A test can make a file another user's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "io/file_system.h"

namespace quorl::testing {

enum class FsOp {
  kOpenForReading,
  kRead,
  kSize,
  kCreateExclusive,
  kWrite,
  kSync,
  kStartWriteback,
  kClose,
  kRename,
  kRemove,
  kSyncDirectory,
  kSameFile,
  kWaitForWriter,
  kCreateTemporary,
  kNameTemporary,
  kLockExclusive,
  kVisitNames,
  kIdentity,
  kOpenUnfollowed,
  kOwnedByUser,
  kLockRun,
  kUnlockRun,
  kWaitForOtherRun,
  kDuplicate,
  kObstacleToReplacing,
  kAwaitReplaceable,
  kOpenDirectory,
  kReleaseCached,
  kLinkFile,
  kMoveAside,
};
inline constexpr std::size_t kFsOpCount = 30;

const char* fsOpName(FsOp op);

/// One call as the trace keeps it. `path` is the path named by the call, or
/// for a call on a descriptor the path that descriptor was opened with.
struct FsCall {
  FsOp op;
  std::string path;
};

/// A writeback asked for (failed or not), and how many bytes had been
/// written to the file by then.
struct Writeback {
  std::uint64_t offset;
  std::uint64_t length;
  std::uint64_t writtenBefore;
};

class FaultyFileSystem final : public FileSystem {
 public:
  /// Wraps platformFileSystem().
  FaultyFileSystem();
  /// Wraps `real`, which must outlive it.
  explicit FaultyFileSystem(FileSystem& real);

  /// Makes the nth call (from 1) of op give `error` without doing anything.
  void failCall(FsOp op, int nth, int error);
  /// Makes the nth write report success with 0 bytes written.
  void shortWrite(int nth);
  /// Lets every write write at most `bytes` bytes (0: no limit).
  void limitWrites(std::size_t bytes) { writeLimit_ = bytes; }
  /// Lets every read read at most `bytes` bytes (0: no limit), as a pipe may.
  void limitReads(std::size_t bytes) { readLimit_ = bytes; }
  /// Runs `hook` just before the nth call (from 1) of op is made.
  void beforeCall(FsOp op, int nth, std::function<void()> hook);
  /// Lets createTemporary make unnamed files, as the real one does.
  void allowUnnamedTemporaries() { unnamed_ = true; }
  /// Makes the file at `path` another user's: ownedByUser says so of it
  /// once it is open under that path (a lock taken by lockRun included),
  /// so that a test needs no root to make one.
  void ownedByAnotherUser(const std::string& path) { othersFiles_.push_back(path); }
  /// Says that only a few files may be open at once, as DOS does.
  void openFewFiles() { few_ = true; }
  /// Makes linkFile say the file system has no hard links, as FAT's.
  void withoutLinks() { linkless_ = true; }

  int calls(FsOp op) const { return counts_[static_cast<std::size_t>(op)]; }
  const std::vector<FsCall>& trace() const { return trace_; }
  const std::vector<Writeback>& writebacks() const { return writebacks_; }
  /// The descriptors opened through this object and not closed yet.
  std::size_t openDescriptors() const;
  /// The most that were open at once.
  std::size_t peakOpenDescriptors() const { return peak_; }

  IoError openForReading(const std::string& path, FileHandle* fd) override;
  int read(FileHandle fd, void* buffer, std::size_t size, std::size_t* got) override;
  int size(FileHandle fd, std::uint64_t* bytes) override;
  int createExclusive(const std::string& path, FileHandle* fd) override;
  int write(FileHandle fd, const void* bytes, std::size_t size, std::size_t* written) override;
  int sync(FileHandle fd) override;
  int startWriteback(FileHandle fd, std::uint64_t offset, std::uint64_t length) override;
  int close(FileHandle fd) override;
  IoError rename(const std::string& from, const std::string& to) override;
  /// Traced with the existing file's path.
  IoError linkFile(const std::string& existing, const std::string& path) override;
  /// Traced with the path moved from.
  int moveAside(const std::string& from, const std::string& path) override;
  int remove(const std::string& path) override;
  ReplaceObstacle obstacleToReplacing(const std::string& path) override;
  /// Traced once per target, with the target's path, then the real one's.
  IoError awaitReplaceable(std::span<const std::string> targets, ReplaceWait& wait,
                           std::size_t* which) override;
  bool pauseForHeld(ReplaceWait& wait) override { return real_.pauseForHeld(wait); }
  int openDirectory(const std::string& path, FileHandle* directory) override;
  /// Traced with the path openDirectory was given.
  int syncDirectory(FileHandle directory) override;
  int sameFile(FileHandle fd, const std::string& path, bool* same) override;
  void waitForWriter() override;
  void releaseCached(const std::string& path) override;
  IoError createTemporary(const std::string& target, FileHandle* fd) override;
  int nameTemporary(FileHandle fd, const std::string& path) override;
  int lockExclusive(FileHandle fd, bool* locked) override;
  int visitNames(const std::string& directory, std::string_view pattern,
                 NameVisitor& visitor) override;
  int identity(FileHandle fd, FileIdentity* identity) override;
  IoError openUnfollowed(const std::string& path, FileHandle* fd) override;
  int ownedByUser(FileHandle fd, bool* owned) override;
  int lockRun(const std::string& path, FileHandle* lock, RunLockState* state) override;
  int unlockRun(const std::string& path, FileHandle lock) override;
  /// Waits for nothing, as waitForWriter.
  void waitForOtherRun() override;
  int duplicate(FileHandle fd, FileHandle* copy) override;
  bool opensFewFiles() const override { return few_; }

 private:
  struct Fault {
    FsOp op;
    int nth;
    int error;  // 0 with shortWrite_: a write of nothing
    bool shortWrite;
  };

  // Counts and traces the call; gives the fault planned for it, if any.
  const Fault* enter(FsOp op, const std::string& path);
  std::string pathOf(FileHandle fd) const;

  FileSystem& real_;
  struct Hook {
    FsOp op;
    int nth;
    std::function<void()> run;
  };

  std::vector<Fault> faults_;
  std::vector<Hook> hooks_;
  std::vector<std::string> othersFiles_;
  bool unnamed_ = false;
  bool few_ = false;
  std::size_t peak_ = 0;
  void noteOpened(FileHandle fd, const std::string& path);
  bool linkless_ = false;
  std::array<int, kFsOpCount> counts_{};
  std::vector<FsCall> trace_;
  std::vector<std::pair<FileHandle, std::string>> open_;
  std::vector<Writeback> writebacks_;
  std::vector<std::pair<FileHandle, std::uint64_t>> written_;  // bytes by descriptor
  std::size_t writeLimit_ = 0;
  std::size_t readLimit_ = 0;
};

}  // namespace quorl::testing
