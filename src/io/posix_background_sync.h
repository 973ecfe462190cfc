// Makes a bulletin's data durable on a thread of its own while the program
// goes on writing it, so that the sync before the rename has little left to
// do. On a disk whose cache is only emptied by a sync, starting the writes
// early is not enough: each sync would still wait for all of them.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

namespace quorl {

/// Serves a few files, one flush at a time, in the order they asked.
/// start() asks for the writes of a range of the file to be started and
/// then a flush of what the file holds so far, both on the background
/// thread (one more at most while one of it is under way), so that the
/// caller never waits for the disk's queue; finish() waits until no flush
/// of the file is running or will run, and gives the first error one met.
/// The file's own sync must still follow: it covers what was written since,
/// and the error matters because a file's failed write is reported only
/// once, to whichever sync of it asks first. So the bulletins of a run can
/// be flushed one after another while the next is written.
class BackgroundSync {
 public:
  /// Flushes a file's data: 0, or the error (errno).
  using Flush = std::function<int(int fd)>;
  /// Starts the writes of a range of a file without waiting for them (a
  /// hint: what it gives is not kept).
  using Begin = std::function<int(int fd, std::uint64_t offset, std::uint64_t length)>;

  /// Lets the system drop what it caches of a file, and closes it.
  using Release = std::function<void(int fd)>;

  BackgroundSync(Flush flush, Begin begin, Release release = {})
      : flush_(std::move(flush)), begin_(std::move(begin)), release_(std::move(release)) {}
  ~BackgroundSync();
  BackgroundSync(const BackgroundSync&) = delete;
  BackgroundSync& operator=(const BackgroundSync&) = delete;

  /// A hint: false where no thread can be started (or the file is one too
  /// many), when nothing is done early.
  bool start(int fd, std::uint64_t offset, std::uint64_t length);
  /// Hands over a descriptor of a file about to be replaced, whose cached
  /// pages the thread lets go (`Release`, which closes it too), in turn with
  /// the flushes; false where no thread can be had or too many are waiting,
  /// when the caller keeps it. Those still waiting at the end are served
  /// before the thread ends.
  bool release(int fd);
  /// Called before the file's sync and before it is closed, after which no
  /// flush uses the descriptor again: 0, or the error a flush met.
  [[nodiscard]] int finish(int fd);

 private:
  bool startThread();
  void serve();
  static void* serveOn(void* self);

  // A file whose flushes are counted, from its first start() to its finish().
  struct File {
    int fd = -1;                     ///< -1: a free place
    bool wanted = false;             ///< a flush asked for that has not begun
    std::uint64_t from = 0, to = 0;  ///< the bytes whose writes are yet to be started
    int error = 0;                   ///< the first a flush of it met
    unsigned asked = 0;              ///< when it was wanted, to serve in that order
  };
  // As many as a run writes at once, and one more; a file beyond them is
  // not flushed early (start() is a hint).
  static constexpr int kFiles = 4;

  File* fileOf(int fd);

  // A file handed to release(): -1, a free place.
  struct Released {
    int fd = -1;
    unsigned asked = 0;
  };

  Flush flush_;
  Begin begin_;
  Release release_;
  Released released_[kFiles];
  std::mutex mutex_;
  std::condition_variable changed_;
  pthread_t thread_{};  ///< started by the first start(), if it could be
  bool haveThread_ = false;
  bool noThread_ = false;
  File files_[kFiles];
  int running_ = -1;  ///< the file being flushed, if any
  unsigned asked_ = 0;
  bool stopping_ = false;
};

}  // namespace quorl
