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

void BackgroundSync::start(int fd) {
  std::lock_guard lock(mutex_);
  // One flush at a time: a later hint catches up with what this one skips.
  // Another file's flushes are left to end first, so their error is kept.
  if (wanted_ || running_ || (fd_ != -1 && fd_ != fd)) return;
  if (!startThread()) return;
  fd_ = fd;
  wanted_ = true;
  changed_.notify_all();
}

int BackgroundSync::finish(int fd) {
  std::unique_lock lock(mutex_);
  if (fd_ != fd) return 0;
  // A flush not yet begun is not needed: the caller's sync does its work.
  wanted_ = false;
  changed_.wait(lock, [&] { return !running_; });
  const int error = error_;
  fd_ = -1;
  error_ = 0;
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
  for (;;) {
    changed_.wait(lock, [&] { return wanted_ || stopping_; });
    if (stopping_) return;
    wanted_ = false;
    running_ = true;
    const int fd = fd_;
    lock.unlock();
    const int error = flush_(fd);
    lock.lock();
    running_ = false;
    if (error_ == 0) error_ = error;
    changed_.notify_all();
  }
}

}  // namespace quorl
