/*
 * Drains a pipe on a thread, so that a writer is not stuck once the pipe is full. The thread ends
 * at end of file, which needs the write end closed before the join.
 */
#include "support/pipe_capture.h"

#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace quorl::testing {

PipeCapture::PipeCapture() {
  int ends[2];
  if (pipe(ends) != 0) throw std::runtime_error("pipe failed");
  read_ = ends[0];
  write_ = ends[1];
  reader_ = std::thread([this] {
    char buffer[4096];
    for (;;) {
      ssize_t got = read(read_, buffer, sizeof buffer);
      if (got > 0) {
        bytes_.append(buffer, static_cast<std::size_t>(got));
      } else if (got < 0 && errno == EINTR) {
        continue;
      } else {
        return;
      }
    }
  });
}

PipeCapture::~PipeCapture() {
  if (write_ >= 0) close(write_);
  if (reader_.joinable()) reader_.join();
  close(read_);
}

std::string PipeCapture::take() {
  if (write_ >= 0) {
    close(write_);
    // Keeps a second take() or the destructor from closing the descriptor again.
    write_ = -1;
  }
  if (reader_.joinable()) reader_.join();
  // Read only after the join, since the thread appends to bytes_ without a lock.
  return bytes_;
}

}  // namespace quorl::testing
