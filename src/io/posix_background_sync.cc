#include "io/posix_background_sync.h"

#include <pthread.h>
#include <signal.h>

namespace quorl {

BackgroundSync::~BackgroundSync() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (haveThread_) pthread_join(thread_, nullptr);
}

BackgroundSync::File* BackgroundSync::fileOf(int fd) {
  for (File& file : files_)
    if (file.fd == fd) return &file;
  return nullptr;
}

bool BackgroundSync::start(int fd, std::uint64_t offset, std::uint64_t length) {
  std::lock_guard lock(mutex_);
  File* file = fileOf(fd);
  // One flush asked for at a time: a later hint catches up with what this
  // one skips, its range joined to the one not yet started. Each file keeps
  // its place, and so its error, until finish().
  if (file != nullptr && file->wanted) {
    if (offset < file->from) file->from = offset;
    if (offset + length > file->to) file->to = offset + length;
    return true;
  }
  if (file == nullptr) file = fileOf(-1);
  if (file == nullptr || !startThread()) return false;
  file->fd = fd;
  file->wanted = true;
  file->from = offset;
  file->to = offset + length;
  file->asked = asked_++;
  changed_.notify_all();
  return true;
}

bool BackgroundSync::release(int fd) {
  if (!release_) return false;
  std::lock_guard lock(mutex_);
  Released* place = nullptr;
  for (Released& released : released_)
    if (released.fd == -1) {
      place = &released;
      break;
    }
  if (place == nullptr || !startThread()) return false;
  place->fd = fd;
  place->asked = asked_++;
  changed_.notify_all();
  return true;
}

int BackgroundSync::finish(int fd) {
  std::unique_lock lock(mutex_);
  File* file = fileOf(fd);
  if (file == nullptr) return 0;
  // A flush not yet begun is not needed: the caller's sync does its work.
  file->wanted = false;
  changed_.wait(lock, [&] { return running_ != fd; });
  const int error = file->error;
  *file = File{};
  return error;
}

bool BackgroundSync::startThread() {
  if (haveThread_) return true;
  if (noThread_) return false;
  // Signals stay with the main thread, whose handler removes the unfinished
  // bulletin; the new thread takes on the mask it is started with.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  // A thread that cannot be started (EAGAIN) means no early flushes, only
  // the sync at the end.
  haveThread_ = pthread_create(&thread_, nullptr, serveOn, this) == 0;
  noThread_ = !haveThread_;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return haveThread_;
}

void* BackgroundSync::serveOn(void* self) {
  static_cast<BackgroundSync*>(self)->serve();
  return nullptr;
}

void BackgroundSync::serve() {
  std::unique_lock lock(mutex_);
  auto nextFlush = [&]() -> File* {
    File* first = nullptr;
    for (File& file : files_)
      if (file.wanted && (first == nullptr || file.asked < first->asked)) first = &file;
    return first;
  };
  auto nextRelease = [&]() -> Released* {
    Released* first = nullptr;
    for (Released& released : released_)
      if (released.fd != -1 && (first == nullptr || released.asked < first->asked))
        first = &released;
    return first;
  };
  for (;;) {
    changed_.wait(lock,
                  [&] { return nextFlush() != nullptr || nextRelease() != nullptr || stopping_; });
    Released* released = nextRelease();
    File* file = nextFlush();
    // A flush still wanted at the end was given up by its file's finish();
    // a release still waiting is served, which closes its descriptor.
    if (stopping_ && released == nullptr) return;
    if (released != nullptr && (stopping_ || file == nullptr || released->asked < file->asked)) {
      const int fd = released->fd;
      *released = Released{};
      lock.unlock();
      release_(fd);
      lock.lock();
      continue;
    }
    file->wanted = false;
    const int fd = file->fd;
    const std::uint64_t from = file->from, to = file->to;
    running_ = fd;
    lock.unlock();
    // Started here, not by the caller: starting writes can wait for room in
    // the disk's queue.
    if (to > from) static_cast<void>(begin_(fd, from, to - from));
    const int error = flush_(fd);
    lock.lock();
    running_ = -1;
    // finish() waits for this flush, so the place is still the file's.
    if (file->error == 0) file->error = error;
    changed_.notify_all();
  }
}

}  // namespace quorl
