// Where a bulletin writer puts its bytes: a buffer that a file drains in
// large blocks. Puts cannot fail; a drain that fails is kept by the output
// that drains (BulletinFile), for whoever writes through it to check.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "quorl_platform.h"

namespace quorl {

class ByteOutput {
 public:
  virtual ~ByteOutput() = default;

  // The common case inline, the rest out of line: a bulletin line is some
  // thirty small puts, and the writers stay small enough to keep in cache.
  void put(std::string_view bytes) {
    if (bytes.size() <= kDrainSize - used_) {
      std::memcpy(block_.get() + used_, bytes.data(), bytes.size());
      used_ += bytes.size();
    } else {
      putAcross(bytes);
    }
  }
  void put(char byte) {
    if (used_ == kDrainSize) drainBlock();
    block_[used_++] = byte;
  }
  void put(std::size_t count, char byte) {
    if (count <= kDrainSize - used_) {
      std::memset(block_.get() + used_, byte, count);
      used_ += count;
    } else {
      putAcross(count, byte);
    }
  }

  /// For a line written in place: room for `size` bytes (at most a block)
  /// at the end of the block, to be written from the pointer given, then
  /// finished by wrote() with where the bytes really end. Bytes past that
  /// end are scratch and are overwritten by what is put next.
  char* reserve(std::size_t size) {
    if (size > kDrainSize - used_) drainBlock();
    return block_.get() + used_;
  }
  void wrote(const char* end) { used_ = static_cast<std::size_t>(end - block_.get()); }

 protected:
  static constexpr std::size_t kDrainSize = kPlatformBlockSize;
  /// Takes a block of bytes away (a file writes them).
  virtual void drain(std::string_view block) = 0;
  /// Hands the bytes put since the last drain to drain(), if any.
  void drainBlock();
  /// Gives the block back once nothing more is put, so that finished
  /// outputs waiting for each other hold no memory.
  void releaseBlock() { block_.reset(); }

 private:
  void putAcross(std::string_view bytes);
  void putAcross(std::size_t count, char byte);

  /// On the heap: a run may have a small stack.
  std::unique_ptr<char[]> block_{new char[kDrainSize]};
  std::size_t used_ = 0;
};

}  // namespace quorl
