// The POSIX file system. The program uses platformFileSystem(), whose early
// flush is fdatasync; a test makes its own to choose that flush.
#pragma once

#include <mutex>

#include "io/file_system.h"
#include "io/posix_background_sync.h"

namespace quorl {

class PosixFileSystem final : public FileSystem {
 public:
  /// How long waitForWriter and waitForOtherRun wait.
  static constexpr int kWaitMilliseconds = 50;

  /// `flush` makes a file's data durable in the flushes BackgroundSync
  /// makes early, while the file is still being written; `begin` starts the
  /// writes of a range before it (sync_file_range where none is given).
  explicit PosixFileSystem(BackgroundSync::Flush flush, BackgroundSync::Begin begin = {});

  IoError openForReading(const std::string& path, FileHandle* fd) override;
  int read(FileHandle fd, void* buffer, std::size_t size, std::size_t* got) override;
  int size(FileHandle fd, std::uint64_t* bytes) override;
  int sameFile(FileHandle fd, const std::string& path, bool* same) override;
  void waitForWriter() override;
  IoError createTemporary(const std::string& target, FileHandle* fd) override;
  int nameTemporary(FileHandle fd, const std::string& path) override;
  int createExclusive(const std::string& path, FileHandle* fd) override;
  int lockExclusive(FileHandle fd, bool* locked) override;
  int visitNames(const std::string& directory, std::string_view pattern,
                 NameVisitor& visitor) override;
  int write(FileHandle fd, const void* bytes, std::size_t size, std::size_t* written) override;
  int sync(FileHandle fd) override;
  int startWriteback(FileHandle fd, std::uint64_t offset, std::uint64_t length) override;
  int close(FileHandle fd) override;
  void releaseCached(const std::string& path) override;
  IoError rename(const std::string& from, const std::string& to) override;
  IoError linkFile(const std::string& existing, const std::string& path) override;
  int moveAside(const std::string& from, const std::string& path) override;
  int remove(const std::string& path) override;
  ReplaceObstacle obstacleToReplacing(const std::string& path) override;
  int openDirectory(const std::string& path, FileHandle* directory) override;
  int syncDirectory(FileHandle directory) override;
  int identity(FileHandle fd, FileIdentity* identity) override;
  IoError openUnfollowed(const std::string& path, FileHandle* fd) override;
  int ownedByUser(FileHandle fd, bool* owned) override;
  int lockRun(const std::string& path, FileHandle* lock, RunLockState* state) override;
  int unlockRun(const std::string& path, FileHandle lock) override;
  void waitForOtherRun() override;
  int duplicate(FileHandle fd, FileHandle* copy) override;
  std::uint64_t overlapFrom() const override { return kOverlapWorthwhile; }

 private:
  BackgroundSync::Begin begin_;  ///< before background_, which is given a copy
  /// The file of the last writeback hint, and whether its pages are the
  /// file (tmpfs), so that it is asked once; forgotten at its close.
  /// Passes side by side hint at once.
  std::mutex hintedMutex_;
  struct Hinted {
    int fd = -1;
    bool inMemory = false;
  } hinted_;
  BackgroundSync background_;
};

}  // namespace quorl
