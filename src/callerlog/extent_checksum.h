// A checksum of the bytes of the caller log that every pass reads, so that
// a later pass can tell whether they are still the bytes the first one read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorl {

/// Fed the log's bytes in order, in pieces of any size: the same bytes give
/// the same checksum however they were cut into reads.
///
/// Why this is enough: the log is changed by a BBS or a sysop's tools (a
/// rotation, a rewrite, a record edited in place), never by someone
/// crafting a collision, and a replaced file is already caught by its
/// identity. Four 64-bit lanes each take every fourth 8-byte word through a
/// step that is one-to-one in the word and in the lane (add the word times
/// an odd number, rotate, multiply by another odd number), so a change
/// confined to one word always shows, and any other change escapes only by
/// the chance of two 256-bit states meeting. It costs a few cycles per
/// word, far below what reading and formatting the record cost.
class ExtentChecksum {
 public:
  void add(const unsigned char* bytes, std::size_t size);
  /// How many bytes have been added.
  std::uint64_t length() const { return length_; }
  bool operator==(const ExtentChecksum& other) const;

 private:
  static constexpr std::size_t kStripe = 32;  ///< one word for each lane
  void addStripe(const unsigned char* stripe);

  std::array<std::uint64_t, 4> lanes_ = {0x60EA27EEADC0B5D6, 0x4B9BD3BBFB1E2A4C, 0xC2B2AE3D27D4EB4F,
                                         0x165667B19E3779F9};
  std::array<unsigned char, kStripe> pending_{};  ///< a stripe begun, not yet full
  std::size_t pendingSize_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace quorl
