#include "bulletin/caller_columns.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <utility>

namespace quorl {
namespace {

// Columns are made for every record of every pass. The text columns are
// worked on eight bytes at a time with no branch per byte, and every column
// is written straight into its place.

constexpr std::uint64_t kEachByte = 0x0101010101010101;
constexpr std::uint64_t kLow7 = 0x7F * kEachByte;
constexpr std::uint64_t kHigh = 0x80 * kEachByte;

// The 8 record bytes from kAt on as a word whose byte i is byte kAt + i,
// whatever the host's byte order. Near the record's end the missing bytes
// are 0: the word is then read from further back and shifted, since a
// partial load into a word stalls the processor.
template <std::size_t kAt>
std::uint64_t loadWord(const CallerRecord& record) {
  constexpr std::size_t kFrom = std::min(kAt, kRecordSize - 8);
  const unsigned char* p = record.bytes.data() + kFrom;
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, p, sizeof word);
  } else {
    for (int i = 0; i < 8; ++i) word |= std::uint64_t{p[i]} << (8 * i);
  }
  return word >> (8 * (kAt - kFrom));
}

void storeWord(char* p, std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &word, sizeof word);
  } else {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<char>(word >> (8 * i));
  }
}

// The high bit of each byte that is 0.
std::uint64_t zeroBytes(std::uint64_t word) {
  return ~(((word & kLow7) + kLow7) | word) & kHigh;
}

// Control bytes (0x00-0x1F, 0x7F) become "?", and the bytes from `kept` on
// (0 to 8) become spaces.
std::uint64_t shownWord(std::uint64_t word, std::size_t kept) {
  std::uint64_t below20 = ~(((word & kLow7) + 0x60 * kEachByte) | word) & kHigh;
  std::uint64_t control = ((below20 | zeroBytes(word ^ kLow7)) >> 7) * 0xFF;
  word = (word & ~control) | ('?' * kEachByte & control);
  std::uint64_t keep = kept >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * kept)) - 1;
  return (word & keep) | (' ' * kEachByte & ~keep);
}

// PadRight(Left(text, kCount), kWidth) of the string field at kOffset, with
// control bytes shown; a length byte past the room reads the whole room.
// Bytes after the room that the words take in are past the length, so
// they become spaces and are cut off.
template <std::size_t kOffset, std::size_t kRoom, std::size_t kCount, std::size_t kWidth>
void makeShown(const CallerRecord& record, ByteText& column) {
  static_assert(kWidth <= kCount && kCount <= kRoom);
  constexpr std::size_t kWords = (kCount + 7) / 8;
  static_assert(8 * kWords <= ByteText::kCapacity);
  std::size_t length = std::min<std::size_t>(record.bytes[kOffset], kCount);
  [&]<std::size_t... w>(std::index_sequence<w...>) {
    (storeWord(column.room() + 8 * w,
               shownWord(loadWord<kOffset + 1 + 8 * w>(record),
                         length > 8 * w ? length - 8 * w : 0)),
     ...);
  }(std::make_index_sequence<kWords>());
  column.resize(std::max(length, kWidth));
}

// PadRight(Left(Decimal(n), count), width), for count and width up to 5.
void makeNumber(int n, std::size_t count, std::size_t width, ByteText& column) {
  char* room = column.room();
  std::size_t length = static_cast<std::size_t>(std::to_chars(room, room + 16, n).ptr - room);
  length = std::min(length, count);
  std::memset(room + length, ' ', 5);
  column.resize(std::max(length, width));
}

}  // namespace

CallerColumns makeCallerColumns(const CallerRecord& record) {
  using namespace field;
  CallerColumns columns;
  makeShown<kName, kNameRoom, 22, 22>(record, columns.name);
  makeNumber(record.node(), 3, 0, columns.node);
  makeNumber(record.speed(), 5, 5, columns.speed);
  makeShown<kLogOn, kLogOnRoom, 5, 5>(record, columns.logOn);
  makeShown<kLogOff, kLogOffRoom, 5, 0>(record, columns.logOff);
  makeNumber(record.times(), 3, 4, columns.times);
  makeShown<kLocation, kLocationRoom, 19, 0>(record, columns.location);
  return columns;
}

}  // namespace quorl
