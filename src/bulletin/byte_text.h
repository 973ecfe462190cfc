// Bounded CP437 byte strings and the text operations the columns use.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace quorl {

/// At most 255 bytes, held in place: making columns never allocates.
class ByteText {
 public:
  static constexpr std::size_t kCapacity = 255;

  ByteText() = default;
  /// Keeps the first 255 bytes of a longer text.
  explicit ByteText(std::string_view text) { append(text); }

  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  std::string_view view() const { return {bytes_.data(), length_}; }
  char operator[](std::size_t i) const { return bytes_[i]; }
  char& operator[](std::size_t i) { return bytes_[i]; }

  /// Appends as much of text as fits.
  void append(std::string_view text);
  void append(std::size_t count, char byte);

  friend bool operator==(const ByteText& a, const ByteText& b) {
    return a.view() == b.view();
  }

 private:
  std::array<char, kCapacity> bytes_{};
  std::size_t length_ = 0;
};

/// The first min(n, length) bytes of s (n of at least 1).
ByteText Left(const ByteText& s, int n);
/// n spaces; empty when n is 0 or negative.
ByteText Spaces(int n);
/// s followed by Spaces(w - length of s); never shortens s.
ByteText PadRight(const ByteText& s, int w);
/// Base 10, no leading zeros, "-" for a negative number.
ByteText Decimal(long long n);

}  // namespace quorl
