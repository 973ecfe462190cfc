#include "bulletin/byte_text.h"

#include <algorithm>
#include <cstring>

namespace quorl {

void ByteText::append(std::string_view text) {
  std::size_t n = std::min(text.size(), kCapacity - length_);
  if (n == 0) return;
  std::memcpy(bytes_.data() + length_, text.data(), n);
  length_ += n;
}

void ByteText::append(std::size_t count, char byte) {
  std::size_t n = std::min(count, kCapacity - length_);
  std::memset(bytes_.data() + length_, byte, n);
  length_ += n;
}

ByteText Left(const ByteText& s, int n) {
  if (n <= 0) return ByteText();
  return ByteText(s.view().substr(0, static_cast<std::size_t>(n)));
}

ByteText Spaces(int n) {
  ByteText result;
  if (n > 0) result.append(static_cast<std::size_t>(n), ' ');
  return result;
}

ByteText PadRight(const ByteText& s, int w) {
  ByteText result = s;
  if (w > static_cast<int>(s.size()))
    result.append(static_cast<std::size_t>(w) - s.size(), ' ');
  return result;
}

ByteText Decimal(long long n) {
  char digits[24];
  std::size_t i = sizeof digits;
  // Work on the magnitude as unsigned so that the most negative value works.
  unsigned long long magnitude =
      n < 0 ? 0ULL - static_cast<unsigned long long>(n)
            : static_cast<unsigned long long>(n);
  do {
    digits[--i] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (n < 0) digits[--i] = '-';
  return ByteText(std::string_view(digits + i, sizeof digits - i));
}

}  // namespace quorl
