#include "driver/pass_thread.h"

namespace quorl {

// No threads: every pass runs in turn on the one there is.
bool PassThread::start(void (*)(void*), void*) { return false; }

void PassThread::join() {}

void suspendPassThreads() noexcept {}

}  // namespace quorl
