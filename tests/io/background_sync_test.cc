#include "io/posix_background_sync.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorl {
namespace {

// Starts no writes: these tests are about the flushes.
int noBegin(int, std::uint64_t, std::uint64_t) { return 0; }

// A hint of some bytes of a file.
void hint(BackgroundSync& background, int fd) { static_cast<void>(background.start(fd, 0, 1)); }

// A flush that, once begun, waits until the test lets it end.
class HeldFlush {
 public:
  explicit HeldFlush(int error = 0) : error_(error) {}

  BackgroundSync::Flush flush() {
    return [this](int fd) {
      std::unique_lock lock(mutex_);
      fds_.push_back(fd);
      sigset_t mask;
      pthread_sigmask(SIG_BLOCK, nullptr, &mask);
      termBlocked_ = sigismember(&mask, SIGTERM) == 1;
      changed_.notify_all();
      changed_.wait(lock, [&] { return released_; });
      ended_ = true;
      return error_;
    };
  }
  void awaitBegun() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !fds_.empty(); });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  bool ended() {
    std::lock_guard lock(mutex_);
    return ended_;
  }
  std::vector<int> fds() {
    std::lock_guard lock(mutex_);
    return fds_;
  }
  bool termBlocked() {
    std::lock_guard lock(mutex_);
    return termBlocked_;
  }

 private:
  const int error_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<int> fds_;
  bool released_ = false;
  bool ended_ = false;
  bool termBlocked_ = false;
};

// The sync that follows must not return before the early flush is over,
// nor start a second one for hints given meanwhile; the flush runs with the
// program's signals left to the main thread.
TEST(BackgroundSyncTest, FinishWaitsForTheFlushUnderWayAndHintsMeanwhileAskForNoOther) {
  HeldFlush held;
  BackgroundSync background(held.flush(), noBegin);
  hint(background, 5);
  held.awaitBegun();
  hint(background, 5);
  hint(background, 5);
  std::future<int> finished = std::async(std::launch::async, [&] { return background.finish(5); });
  EXPECT_EQ(finished.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  held.release();
  EXPECT_EQ(finished.get(), 0);
  EXPECT_TRUE(held.ended());
  EXPECT_EQ(held.fds(), std::vector<int>{5});
  EXPECT_TRUE(held.termBlocked());
}

// A failed early flush is the file's sync error: the kernel tells a write
// error to one sync only. A second file's hint meanwhile waits for the
// first file's flush, and each error goes with the file it belongs to.
TEST(BackgroundSyncTest, AFailedFlushIsGivenToTheFinishOfItsFileOnce) {
  HeldFlush held(EIO);
  BackgroundSync background(held.flush(), noBegin);
  hint(background, 5);
  held.awaitBegun();
  hint(background, 6);
  EXPECT_EQ(held.fds(), std::vector<int>{5});
  held.release();
  EXPECT_EQ(background.finish(5), EIO);
  EXPECT_EQ(background.finish(5), 0);
  // The second file's flush comes after the first's, or not at all once
  // its finish has come first; its error is its own.
  const int second = background.finish(6);
  const std::vector<int> fds = held.fds();
  EXPECT_EQ(second, fds.size() == 2 ? EIO : 0);
  EXPECT_EQ(fds.front(), 5);
  EXPECT_LE(fds.size(), 2u);
}

// The flushes of a run's bulletins follow one another, each once, in the
// order they were asked for, while the next bulletin is written.
TEST(BackgroundSyncTest, SeveralFilesAreFlushedOneAfterAnotherInTheirOrder) {
  HeldFlush held;
  BackgroundSync background(held.flush(), noBegin);
  hint(background, 5);
  held.awaitBegun();
  hint(background, 7);
  hint(background, 6);
  hint(background, 7);
  held.release();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (held.fds().size() < 3 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(background.finish(5), 0);
  EXPECT_EQ(background.finish(6), 0);
  EXPECT_EQ(background.finish(7), 0);
  EXPECT_EQ(held.fds(), (std::vector<int>{5, 7, 6}));
}

// After finish() the descriptor may be closed and its number given to
// another file: no flush may begin on it after that. Each flush checks that
// its descriptor is still open, whatever the background thread's timing
// made of the rounds, and the checks are read only once the object (and so
// its thread) is gone, so that a flush coming late is counted too.
TEST(BackgroundSyncTest, NoFlushUsesADescriptorAfterItsFinish) {
  std::mutex mutex;
  std::condition_variable flushed;
  int open = -1;
  int misused = 0;
  int flushes = 0;
  {
    BackgroundSync background(
        [&](int fd) {
          std::lock_guard lock(mutex);
          if (fd != open) ++misused;
          ++flushes;
          flushed.notify_all();
          return 0;
        },
        [&](int fd, std::uint64_t, std::uint64_t) {
          std::lock_guard lock(mutex);
          if (fd != open) ++misused;
          return 0;
        });
    auto opened = [&](int fd) {
      std::lock_guard lock(mutex);
      open = fd;
    };
    // A hint whose flush is known to have run before its finish.
    opened(3);
    hint(background, 3);
    {
      std::unique_lock lock(mutex);
      flushed.wait(lock, [&] { return flushes == 1; });
    }
    EXPECT_EQ(background.finish(3), 0);
    opened(-1);
    // Hints given just before a finish, taken by the thread before it or
    // not: the thread's timing decides, and either must be safe.
    for (int round = 0; round < 2000; ++round) {
      const int fd = 3 + round % 4;
      opened(fd);
      hint(background, fd);
      if (round % 2 == 0) std::this_thread::yield();
      hint(background, fd);
      EXPECT_EQ(background.finish(fd), 0);
      opened(-1);
    }
  }
  EXPECT_EQ(misused, 0);
}

// The writes of the bytes hinted are started on the thread, just before
// the flush that makes them durable, so that the caller never waits for the
// disk's queue; hints given while a flush runs join into one range, started
// before the next flush. A begin that fails is only a hint gone.
TEST(BackgroundSyncTest, WritesAreStartedOnTheThreadOverTheBytesHintedBeforeEachFlush) {
  HeldFlush held;
  std::mutex mutex;
  std::vector<std::string> events;
  const std::thread::id caller = std::this_thread::get_id();
  bool onCaller = false;
  BackgroundSync background(held.flush(), [&](int fd, std::uint64_t offset, std::uint64_t length) {
    std::lock_guard lock(mutex);
    onCaller = onCaller || std::this_thread::get_id() == caller;
    events.push_back(std::to_string(fd) + ": " + std::to_string(offset) + "+" +
                     std::to_string(length) + " before flush " +
                     std::to_string(held.fds().size() + 1));
    return EIO;
  });
  ASSERT_TRUE(background.start(5, 0, 100));
  held.awaitBegun();
  ASSERT_TRUE(background.start(5, 100, 50));
  ASSERT_TRUE(background.start(5, 150, 50));
  held.release();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (held.fds().size() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(background.finish(5), 0);
  std::lock_guard lock(mutex);
  EXPECT_FALSE(onCaller);
  EXPECT_EQ(events,
            (std::vector<std::string>{"5: 0+100 before flush 1", "5: 100+100 before flush 2"}));
}

}  // namespace
}  // namespace quorl
