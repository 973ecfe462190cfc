// The checksum as xxHash's XXH3 of 128 bits, with the length beside it.
// Every byte goes into it, and each 8-byte word of a whole stripe is added
// as it is to a lane of the state, whose later steps are all one-to-one in
// that lane, so a change to one such word always leaves the state changed.
// The 128 bits the state is folded into at the end meet for two different
// logs of one length only by the chance of 128-bit values, whatever the
// change. Where the processor has AVX2 the update takes half the
// instructions of the sums on DOS; the result is the same without it.
#include "callerlog/extent_checksum.h"

#include "callerlog/xxh3.h"

namespace quorl {

struct ExtentChecksum::State {
  XXH3_state_t xxh3;
};

ExtentChecksum::ExtentChecksum() : state_(new State) {
  static_cast<void>(XXH3_128bits_reset(&state_->xxh3));
}
ExtentChecksum::~ExtentChecksum() = default;
ExtentChecksum::ExtentChecksum(const ExtentChecksum& other)
    : state_(new State(*other.state_)), length_(other.length_) {}
ExtentChecksum& ExtentChecksum::operator=(const ExtentChecksum& other) {
  *state_ = *other.state_;
  length_ = other.length_;
  return *this;
}

void ExtentChecksum::add(const unsigned char* bytes, std::size_t size) {
  updateXxh3(&state_->xxh3, bytes, size, length_);
  length_ += size;
}

bool ExtentChecksum::operator==(const ExtentChecksum& other) const {
  return length_ == other.length_ && XXH128_isEqual(XXH3_128bits_digest(&state_->xxh3),
                                                    XXH3_128bits_digest(&other.state_->xxh3));
}

}  // namespace quorl
