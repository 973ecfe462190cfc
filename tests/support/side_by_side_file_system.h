// The platform's file system, with the passes run side by side on a log of
// any size (or in turn, for the same run to compare with), and with faults
// and hooks planned per pass rather than per call overall: which call comes
// when is up to the threads, but which pass makes it is not. A call belongs
// to the pass whose bulletin the calling thread created last (pass 1 before
// any), so that the same plan means the same fault in either run.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "io/file_system.h"

namespace quorl::testing {

class SideBySideFileSystem final : public FileSystem {
 public:
  /// What a planned fault fails, in its pass.
  enum class Call {
    kCreate,    ///< the bulletin's create (named or not)
    kWrite,     ///< a write to the bulletin
    kLogOpen,   ///< the open of the log
    kLogRead,   ///< a read of the log
    kLogEnd,    ///< a read of the log that finds its end, as if it were cut there
    kLogSize,   ///< the log's length
    kLogClose,  ///< the close of the log
  };

  /// `sideBySide`: the later passes run beside the first, whatever the
  /// log's size; else in turn.
  explicit SideBySideFileSystem(bool sideBySide);

  /// Makes the nth such call (from 1) of pass `pass` (0, 1, 2) fail with
  /// `error` (ignored for kLogEnd) without doing anything.
  void fail(std::size_t pass, Call call, int nth, int error);
  /// Runs `hook` just before pass `pass` opens the log.
  void beforeLogOpen(std::size_t pass, std::function<void()> hook);
  /// Runs `hook` just before the first read of the log of pass `pass`,
  /// once every pass before it has closed its log, having read every
  /// byte: what the hook changes meets that pass and those after it, as
  /// with the passes in turn.
  void beforeFirstLogRead(std::size_t pass, std::function<void()> hook);
  /// How many threads made calls.
  std::size_t threads() const;
  /// The descriptors opened through this object and not closed yet.
  std::size_t openDescriptors() const;

  IoError openForReading(const std::string& path, FileHandle* file) override;
  int read(FileHandle file, void* buffer, std::size_t size, std::size_t* got) override;
  int size(FileHandle file, std::uint64_t* bytes) override;
  int sameFile(FileHandle file, const std::string& path, bool* same) override {
    return real_.sameFile(file, path, same);
  }
  int identity(FileHandle file, FileIdentity* identity) override {
    return real_.identity(file, identity);
  }
  void waitForWriter() override {}
  IoError createTemporary(const std::string& target, FileHandle* file) override;
  int nameTemporary(FileHandle file, const std::string& path) override {
    return real_.nameTemporary(file, path);
  }
  int createExclusive(const std::string& path, FileHandle* file) override;
  int lockExclusive(FileHandle file, bool* locked) override {
    return real_.lockExclusive(file, locked);
  }
  IoError openUnfollowed(const std::string& path, FileHandle* file) override;
  int ownedByUser(FileHandle file, bool* owned) override { return real_.ownedByUser(file, owned); }
  int lockRun(const std::string& path, FileHandle* lock, RunLockState* state) override;
  int unlockRun(const std::string& path, FileHandle lock) override;
  void waitForOtherRun() override {}
  int duplicate(FileHandle file, FileHandle* copy) override;
  int visitNames(const std::string& directory, std::string_view pattern,
                 NameVisitor& visitor) override {
    return real_.visitNames(directory, pattern, visitor);
  }
  int write(FileHandle file, const void* bytes, std::size_t size, std::size_t* written) override;
  int sync(FileHandle file) override { return real_.sync(file); }
  int startWriteback(FileHandle file, std::uint64_t offset, std::uint64_t length) override {
    return real_.startWriteback(file, offset, length);
  }
  int close(FileHandle file) override;
  void releaseCached(const std::string& path) override { real_.releaseCached(path); }
  ReplaceObstacle obstacleToReplacing(const std::string& path) override {
    return real_.obstacleToReplacing(path);
  }
  IoError rename(const std::string& from, const std::string& to) override {
    return real_.rename(from, to);
  }
  IoError awaitReplaceable(std::span<const std::string> targets, ReplaceWait& wait,
                           std::size_t* which) override {
    return real_.awaitReplaceable(targets, wait, which);
  }
  bool pauseForHeld(ReplaceWait& wait) override { return real_.pauseForHeld(wait); }
  IoError linkFile(const std::string& existing, const std::string& path) override {
    return real_.linkFile(existing, path);
  }
  int moveAside(const std::string& from, const std::string& path) override {
    return real_.moveAside(from, path);
  }
  int remove(const std::string& path) override { return real_.remove(path); }
  int checkPathLength(const std::string& target) override { return real_.checkPathLength(target); }
  int openDirectory(const std::string& path, FileHandle* directory) override {
    return real_.openDirectory(path, directory);
  }
  int syncDirectory(FileHandle directory) override { return real_.syncDirectory(directory); }
  std::uint64_t overlapFrom() const override { return sideBySide_ ? 0 : kNoOverlap; }

 private:
  struct Fault {
    std::size_t pass;
    Call call;
    int nth;
    int error;
  };
  struct Hook {
    std::size_t pass;
    bool atRead;
    std::function<void()> run;
  };

  // The calling thread's pass, as the bulletins it created say.
  std::size_t passOfCaller();
  // Counts the call in the caller's pass; the fault planned for it, if any.
  const Fault* enter(Call call, std::size_t* pass);
  void noteBulletin(const std::string& path);
  void opened(FileHandle file, bool log);
  bool isLog(FileHandle file);
  void runHooks(std::size_t pass, bool atRead);

  FileSystem& real_;
  const bool sideBySide_;
  mutable std::mutex mutex_;
  std::condition_variable closed_;
  std::vector<bool> hasClosed_;  // by pass: its log closed
  std::vector<std::pair<std::thread::id, std::size_t>> passes_;
  std::set<std::thread::id> threads_;
  std::vector<Fault> faults_;
  std::vector<Hook> hooks_;
  std::vector<std::pair<FileHandle, bool>> open_;  // and whether it is the log
  std::vector<std::size_t> logReads_;              // by pass: reads of the log so far
  std::vector<int> counts_;                        // by pass and call
};

}  // namespace quorl::testing
