#include <pthread.h>
#include <signal.h>

#include <cstring>

#include "driver/pass_thread.h"

namespace quorl {
namespace {

extern "C" void* runWork(void* self) {
  auto* thread = static_cast<PassThread*>(self);
  thread->runOnThread();
  return nullptr;
}

}  // namespace

bool PassThread::start(void (*work)(void*), void* context) {
  if (started_) return false;
  work_ = work;
  context_ = context;
  // The new thread takes on the mask it is started with: the handlers,
  // which remove the unfinished bulletins, stay with the main thread.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  pthread_t thread{};
  started_ = pthread_create(&thread, nullptr, runWork, this) == 0;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  static_assert(sizeof thread <= sizeof thread_);
  if (started_) std::memcpy(&thread_, &thread, sizeof thread);
  return started_;
}

void PassThread::join() {
  if (!started_) return;
  pthread_t thread{};
  std::memcpy(&thread, &thread_, sizeof thread);
  pthread_join(thread, nullptr);
  started_ = false;
}

// A signal's end ends the threads with the process.
void suspendPassThreads() noexcept {}

}  // namespace quorl
