// A pass run on a thread of its own beside the first, where the platform
// has threads. One file per platform: posix_pass_thread.cc,
// windows_pass_thread.cc, and dos_pass_thread.cc, where there are none and
// every pass runs in turn.
#pragma once

#include <cstdint>

namespace quorl {

/// One thread, started once and joined once (the destructor joins one
/// still running).
class PassThread {
 public:
  PassThread() = default;
  ~PassThread() { join(); }
  PassThread(const PassThread&) = delete;
  PassThread& operator=(const PassThread&) = delete;

  /// Runs work(context) on a new thread, with every signal that can be
  /// caught blocked on it, so that a signal's handler runs on the main
  /// thread. False where no thread can be had (none on the platform, or the
  /// system has no more), when nothing was started and the caller runs the
  /// work itself.
  [[nodiscard]] bool start(void (*work)(void*), void* context);
  /// Waits until the work has returned; nothing if none was started.
  void join();
  /// The work, as the platform's thread entry calls it on the new thread.
  void runOnThread() { work_(context_); }

 private:
  void (*work_)(void*) = nullptr;
  void* context_ = nullptr;
  std::intptr_t thread_ = 0;  ///< the platform's own handle of it
  bool started_ = false;
};

/// Stops every pass thread still running where it is, for a stop that
/// then closes the files they write under them (Windows' console control
/// handler). Where a signal's end takes the threads with the process, it
/// does nothing.
void suspendPassThreads() noexcept;

}  // namespace quorl
