// The text operations that define the caller columns: the first n bytes,
// n spaces, padding on the right, a number in base 10. The program makes its
// columns in one loop per field instead; tests hold it to these.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>

#include "support/byte_text.h"

namespace quorl::testing {

/// The first min(n, length) bytes of s (n of at least 1).
inline ByteText Left(const ByteText& s, int n) {
  ByteText result;
  std::size_t kept = n <= 0 ? 0 : std::min(s.size(), static_cast<std::size_t>(n));
  std::memcpy(result.room(), s.view().data(), kept);
  result.resize(kept);
  return result;
}

/// n spaces; empty when n is 0 or negative.
inline ByteText Spaces(int n) {
  ByteText result;
  if (n > 0) result.append(static_cast<std::size_t>(n), ' ');
  return result;
}

/// s followed by Spaces(w - length of s); never shortens s.
inline ByteText PadRight(const ByteText& s, int w) {
  ByteText result = s;
  if (w > static_cast<int>(s.size())) result.append(static_cast<std::size_t>(w) - s.size(), ' ');
  return result;
}

/// Base 10, no leading zeros, "-" for a negative number.
inline ByteText Decimal(long long n) {
  ByteText result;
  // 20 characters hold any long long with its sign.
  char* end = std::to_chars(result.room(), result.room() + 20, n).ptr;
  result.resize(static_cast<std::size_t>(end - result.room()));
  return result;
}

}  // namespace quorl::testing
