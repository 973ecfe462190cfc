#include "callerlog/extent_checksum.h"

#include <cstring>

namespace quorl {
namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4F;

std::uint64_t rotateLeft(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

std::uint64_t wordAt(const unsigned char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

std::uint64_t step(std::uint64_t lane, std::uint64_t word) {
  return rotateLeft(lane + word * kPrime2, 31) * kPrime1;
}

}  // namespace

void ExtentChecksum::addStripe(const unsigned char* stripe) {
  lanes_[0] = step(lanes_[0], wordAt(stripe));
  lanes_[1] = step(lanes_[1], wordAt(stripe + 8));
  lanes_[2] = step(lanes_[2], wordAt(stripe + 16));
  lanes_[3] = step(lanes_[3], wordAt(stripe + 24));
}

void ExtentChecksum::add(const unsigned char* bytes, std::size_t size) {
  length_ += size;
  if (pendingSize_ > 0) {
    const std::size_t taken = size < kStripe - pendingSize_ ? size : kStripe - pendingSize_;
    std::memcpy(pending_.data() + pendingSize_, bytes, taken);
    pendingSize_ += taken;
    bytes += taken;
    size -= taken;
    if (pendingSize_ < kStripe) return;
    addStripe(pending_.data());
    pendingSize_ = 0;
  }
  for (; size >= kStripe; bytes += kStripe, size -= kStripe) addStripe(bytes);
  std::memcpy(pending_.data(), bytes, size);
  pendingSize_ = size;
}

bool ExtentChecksum::operator==(const ExtentChecksum& other) const {
  // The bytes of a stripe not yet full count as they are; the lengths
  // being equal, so do the unused bytes after them.
  return length_ == other.length_ && lanes_ == other.lanes_ && pendingSize_ == other.pendingSize_ &&
         std::memcmp(pending_.data(), other.pending_.data(), pendingSize_) == 0;
}

}  // namespace quorl
