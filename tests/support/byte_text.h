// Bounded CP437 byte strings: the column texts of a caller line, as the
// tests' text operations define them. Header-only, so the fuzzer builds it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace quorl::testing {

/// At most 255 bytes, held in place.
class ByteText {
 public:
  static constexpr std::size_t kCapacity = 255;

  ByteText() = default;
  /// Keeps the first 255 bytes of a longer text.
  explicit ByteText(std::string_view text) { append(text); }
  // Only the bytes in use are copied: most texts are far shorter than the
  // room.
  ByteText(const ByteText& other) : length_(other.length_) {
    std::memcpy(bytes_.data(), other.bytes_.data(), length_);
  }
  ByteText& operator=(const ByteText& other) {
    length_ = other.length_;
    std::memmove(bytes_.data(), other.bytes_.data(), length_);
    return *this;
  }

  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  std::string_view view() const { return {bytes_.data(), length_}; }
  char operator[](std::size_t i) const { return bytes_[i]; }
  char& operator[](std::size_t i) { return bytes_[i]; }

  /// Appends as much of text as fits.
  void append(std::string_view text) {
    std::size_t n = std::min(text.size(), kCapacity - length_);
    if (n == 0) return;
    std::memcpy(bytes_.data() + length_, text.data(), n);
    length_ += n;
  }
  void append(std::size_t count, char byte) {
    std::size_t n = std::min(count, kCapacity - length_);
    std::memset(bytes_.data() + length_, byte, n);
    length_ += n;
  }
  /// Filling in place: write into the room, then say how many bytes of it
  /// are the text.
  char* room() { return bytes_.data(); }
  void resize(std::size_t length) { length_ = length < kCapacity ? length : kCapacity; }

  friend bool operator==(const ByteText& a, const ByteText& b) { return a.view() == b.view(); }

 private:
  // Left unset: bytes past length_ are never read.
  std::array<char, kCapacity> bytes_;
  std::size_t length_ = 0;
};

}  // namespace quorl::testing
