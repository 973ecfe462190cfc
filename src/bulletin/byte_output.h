// Where a bulletin writer puts its bytes: a buffer that a file drains in
// large blocks, or that tests and the fuzzer keep in memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorl {

class ByteOutput {
 public:
  virtual ~ByteOutput() = default;

  void put(std::string_view bytes) {
    pending_.append(bytes);
    if (pending_.size() >= kDrainSize) drain(pending_);
  }
  void put(char byte) {
    pending_.push_back(byte);
    if (pending_.size() >= kDrainSize) drain(pending_);
  }
  void put(std::size_t count, char byte) {
    pending_.append(count, byte);
    if (pending_.size() >= kDrainSize) drain(pending_);
  }

 protected:
  static constexpr std::size_t kDrainSize = 64 * 1024;
  /// Takes the pending bytes away (a file writes them and clears the buffer).
  virtual void drain(std::string& pending) = 0;
  std::string pending_;
};

/// Keeps everything written, for tests and the fuzzer.
class MemoryOutput final : public ByteOutput {
 public:
  const std::string& bytes() const { return pending_; }

 protected:
  void drain(std::string&) override {}
};

}  // namespace quorl
