// A checksum of the bytes of the caller log that every pass reads, so that
// a later pass can tell whether they are still the bytes the first one read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quorl {

/// Fed the log's bytes in order, in pieces of any size: the same bytes give
/// the same checksum however they were cut into reads, and every byte goes
/// into it.
///
/// Why this is enough: the log is changed by a BBS or a sysop's tools (a
/// rotation, a rewrite, a record edited in place), never by someone
/// crafting a collision, and a replaced file is already caught by its
/// identity. How the bytes are summed is the platform's
/// (extent_checksum.cc: XXH3's 128 bits, which run near memory speed;
/// dos_extent_checksum.cc: sums of words, no multiply per word, for a
/// 16-bit machine); each says why a change confined to one word shows.
class ExtentChecksum {
 public:
  ExtentChecksum();
  ~ExtentChecksum();
  ExtentChecksum(const ExtentChecksum& other);
  ExtentChecksum& operator=(const ExtentChecksum& other);

  void add(const unsigned char* bytes, std::size_t size);
  /// How many bytes have been added.
  std::uint64_t length() const { return length_; }
  bool operator==(const ExtentChecksum& other) const;

 private:
  struct State;  ///< the platform's
  std::unique_ptr<State> state_;
  std::uint64_t length_ = 0;
};

}  // namespace quorl
