// A pipe whose far end is drained on a thread, so a console can write to it
// as much as it likes; take() gives everything that came through.
#pragma once

#include <string>
#include <thread>

namespace quorl::testing {

class PipeCapture {
 public:
  PipeCapture();
  ~PipeCapture();
  PipeCapture(const PipeCapture&) = delete;
  PipeCapture& operator=(const PipeCapture&) = delete;

  /// The end to write to.
  int fd() const { return write_; }
  /// Closes the write end and gives every byte written to it.
  std::string take();

 private:
  int read_ = -1;
  int write_ = -1;
  std::string bytes_;
  std::thread reader_;
};

}  // namespace quorl::testing
