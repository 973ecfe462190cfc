/*
 * Appends clamp to the room left: with 250 bytes held, 10 more add only 5.
 */
#include "bulletin/byte_text.h"

#include <algorithm>
#include <cstring>

namespace quorl {

void ByteText::append(std::string_view text) {
  std::size_t n = std::min(text.size(), kCapacity - length_);
  // An empty view's pointer may be null, which memcpy must not get.
  if (n == 0) return;
  std::memcpy(bytes_.data() + length_, text.data(), n);
  length_ += n;
}

void ByteText::append(std::size_t count, char byte) {
  std::size_t n = std::min(count, kCapacity - length_);
  std::memset(bytes_.data() + length_, byte, n);
  length_ += n;
}

}  // namespace quorl
