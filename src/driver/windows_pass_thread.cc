#include <windows.h>

#include <atomic>

#include "driver/pass_thread.h"

namespace quorl {
namespace {

// The threads running, for the console control handler to stop: as many
// as a run starts at once, each place set once its thread runs and
// cleared before its handle is closed.
constexpr int kThreads = 2;
std::atomic<HANDLE> running[kThreads] = {};

DWORD WINAPI runWork(void* self) {
  static_cast<PassThread*>(self)->runOnThread();
  return 0;
}

}  // namespace

bool PassThread::start(void (*work)(void*), void* context) {
  if (started_) return false;
  work_ = work;
  context_ = context;
  // Started suspended, so that the handler knows of it before it runs.
  HANDLE thread = ::CreateThread(nullptr, 0, runWork, this, CREATE_SUSPENDED, nullptr);
  if (thread == nullptr) return false;
  bool placed = false;
  for (std::atomic<HANDLE>& place : running) {
    HANDLE none = nullptr;
    if (place.compare_exchange_strong(none, thread)) {
      placed = true;
      break;
    }
  }
  // A thread the handler cannot stop is never run: the caller does the
  // work itself.
  if (!placed || ::ResumeThread(thread) == static_cast<DWORD>(-1)) {
    for (std::atomic<HANDLE>& place : running) {
      HANDLE mine = thread;
      place.compare_exchange_strong(mine, nullptr);
    }
    ::TerminateThread(thread, 0);
    ::CloseHandle(thread);
    return false;
  }
  thread_ = reinterpret_cast<std::intptr_t>(thread);
  started_ = true;
  return true;
}

void PassThread::join() {
  if (!started_) return;
  HANDLE thread = reinterpret_cast<HANDLE>(thread_);
  ::WaitForSingleObject(thread, INFINITE);
  for (std::atomic<HANDLE>& place : running) {
    HANDLE mine = thread;
    place.compare_exchange_strong(mine, nullptr);
  }
  ::CloseHandle(thread);
  started_ = false;
}

void suspendPassThreads() noexcept {
  for (std::atomic<HANDLE>& place : running) {
    HANDLE thread = place.load();
    if (thread == nullptr || ::SuspendThread(thread) == static_cast<DWORD>(-1)) continue;
    // SuspendThread only asks; this waits until the thread has stopped.
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    ::GetThreadContext(thread, &context);
  }
}

}  // namespace quorl
