#include "callerlog/extent_checksum.h"

#include <cstring>

namespace quorl {
namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4F;

std::uint64_t rotateLeft(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

// One-to-one in the value and in the lane: add the value times an odd
// number, rotate, multiply by another odd number.
std::uint64_t mix(std::uint64_t lane, std::uint64_t value) {
  return rotateLeft(lane + value * kPrime2, 31) * kPrime1;
}

}  // namespace

void ExtentChecksum::addStripes(const unsigned char* stripes, std::size_t count) {
  // In locals, so that the sums stay in registers: the bytes could alias
  // the members.
  Lanes sums = sums_;
  Lanes sumsOfSums = sumsOfSums_;
  while (count > 0) {
    std::size_t inRun = kRunStripes - runStripes_;
    if (inRun > count) inRun = count;
    for (std::size_t stripe = 0; stripe < inRun; ++stripe, stripes += kStripe) {
      for (std::size_t lane = 0; lane < kLanes; ++lane) {
        std::uint32_t word;
        std::memcpy(&word, stripes + 4 * lane, sizeof word);
        sums[lane] += word;
        sumsOfSums[lane] += sums[lane];
      }
    }
    count -= inRun;
    runStripes_ += inRun;
    if (runStripes_ == kRunStripes) {
      sums_ = sums;
      sumsOfSums_ = sumsOfSums;
      endRun();
      sums = sums_;
      sumsOfSums = sumsOfSums_;
    }
  }
  sums_ = sums;
  sumsOfSums_ = sumsOfSums;
}

void ExtentChecksum::endRun() {
  for (std::size_t lane = 0; lane < kLanes; ++lane) {
    totals_[lane] += sums_[lane];
    mixed_[lane] = mix(mixed_[lane], sumsOfSums_[lane]);
  }
  sums_ = {};
  sumsOfSums_ = {};
  runStripes_ = 0;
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
    addStripes(pending_.data(), 1);
    pendingSize_ = 0;
  }
  const std::size_t stripes = size / kStripe;
  addStripes(bytes, stripes);
  bytes += stripes * kStripe;
  size -= stripes * kStripe;
  std::memcpy(pending_.data(), bytes, size);
  pendingSize_ = size;
}

bool ExtentChecksum::operator==(const ExtentChecksum& other) const {
  // The bytes of a stripe not yet full count as they are; the lengths
  // being equal, so do the unused bytes after them, and the stripes in
  // the run begun.
  return length_ == other.length_ && totals_ == other.totals_ && mixed_ == other.mixed_ &&
         sums_ == other.sums_ && sumsOfSums_ == other.sumsOfSums_ &&
         pendingSize_ == other.pendingSize_ &&
         std::memcmp(pending_.data(), other.pending_.data(), pendingSize_) == 0;
}

}  // namespace quorl
