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
/// identity. The bytes are taken as 32-bit words dealt to lanes in turn;
/// each lane keeps a Fletcher pair, the sum of its words and the sum of
/// those sums, in 64 bits, where both stay exact over a run of words. Over
/// a run, a change to one word or two always shows: the sums cannot both
/// cancel. At the end of a run its sums of sums go through a mixing step
/// whose chain is one-to-one, and its sums are added to totals, so a change
/// anywhere else escapes only by the chance of 64-bit values meeting in
/// every lane, and any change confined to one word still always shows.
/// Only adds are done per word: the compiler can do several lanes at once
/// and a 16-bit machine needs no multiply.
class ExtentChecksum {
 public:
  void add(const unsigned char* bytes, std::size_t size);
  /// How many bytes have been added.
  std::uint64_t length() const { return length_; }
  bool operator==(const ExtentChecksum& other) const;

  static constexpr std::size_t kLanes = 8;
  static constexpr std::size_t kStripe = kLanes * 4;  ///< one word for each lane
  /// Stripes in a run: the sums of sums stay below 2^64 (4096^2 / 2 * 2^32).
  static constexpr std::size_t kRunStripes = 4096;

 private:
  using Lanes = std::array<std::uint64_t, kLanes>;
  void addStripes(const unsigned char* stripes, std::size_t count);
  void endRun();

  Lanes sums_{};        ///< this run's words, lane by lane
  Lanes sumsOfSums_{};  ///< this run's running sums, lane by lane
  std::size_t runStripes_ = 0;
  Lanes totals_{};  ///< the sums of the runs ended
  Lanes mixed_ = {0x60EA27EEADC0B5D6, 0x4B9BD3BBFB1E2A4C, 0xC2B2AE3D27D4EB4F, 0x165667B19E3779F9,
                  0x9E3779B185EBCA87, 0x27D4EB2F165667C5, 0x85EBCA77C2B2AE63, 0xFF51AFD7ED558CCD};
  std::array<unsigned char, kStripe> pending_{};  ///< a stripe begun, not yet full
  std::size_t pendingSize_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace quorl
