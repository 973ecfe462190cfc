/*
 * Carries puts too big for the room left across block boundaries, handing each full block to the
 * derived class's drain().
 */
#include "bulletin/byte_output.h"

namespace quorl {

void ByteOutput::drainBlock() {
  if (used_ == 0) return;
  std::size_t n = used_;
  // Cleared before drain() runs, so the block counts as empty afterwards even if that fails.
  used_ = 0;
  drain(std::string_view(block_.get(), n));
}

// Fills the block, drains it, and goes on until the rest fits.
void ByteOutput::putAcross(std::string_view bytes) {
  // A rest that exactly fills the block stays in it, undrained.
  while (bytes.size() > kDrainSize - used_) {
    std::size_t n = kDrainSize - used_;
    std::memcpy(block_.get() + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
    drainBlock();
  }
  std::memcpy(block_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void ByteOutput::putAcross(std::size_t count, char byte) {
  while (count > kDrainSize - used_) {
    std::size_t n = kDrainSize - used_;
    std::memset(block_.get() + used_, byte, n);
    used_ += n;
    count -= n;
    drainBlock();
  }
  std::memset(block_.get() + used_, byte, count);
  used_ += count;
}

}  // namespace quorl
