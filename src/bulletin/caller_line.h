// A caller line written straight from the record's bytes into the output
// block. The seven columns are the same in every format; a format only says
// what goes before each column (bars, spaces, colours) and after the last.
//
// Lines are written for every record of every pass, so nothing is made on
// the way: room for the longest line is taken in the block once, each column
// is written into it at its full width, and the position moves on by the
// column's real width. Bytes written past that are overwritten by what
// follows. (Tests hold every format's line to the text operations it stands
// for, for any record bytes.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "bulletin/byte_output.h"
#include "callerlog/caller_record.h"

namespace quorl {

/// What a format puts before each column of a caller line, and at its end.
struct CallerLineLayout {
  std::string_view name, node, speed, logOn, logOff, times, location, end;
};

namespace caller_line {

/// A text field the caller typed. At most `width` bytes of it are shown,
/// control bytes (0x00-0x1F, 0x7F) as "?" so that no caller can drive
/// another caller's terminal; a padded column is filled with spaces to
/// `width`, another ends with its text.
struct TextColumn {
  std::size_t offset;
  std::size_t room;
  std::size_t width;
  bool padded;
};

inline constexpr TextColumn kName{field::kName, field::kNameRoom, 22, true};
inline constexpr TextColumn kLogOn{field::kLogOn, field::kLogOnRoom, 5, true};
inline constexpr TextColumn kLogOff{field::kLogOff, field::kLogOffRoom, 5, false};
inline constexpr TextColumn kLocation{field::kLocation, field::kLocationRoom, 19, false};
// Node: 1 to 3 digits, not padded. Speed: up to 5 digits, padded to 5.
// Times: the first 3 characters of the count, padded to 4.
inline constexpr std::size_t kNodeWidth = 3;
inline constexpr std::size_t kSpeedWidth = 5;
inline constexpr std::size_t kTimesWidth = 4;

inline char* putBytes(char* at, std::string_view bytes) {
  std::memcpy(at, bytes.data(), bytes.size());
  return at + bytes.size();
}

// All `width` bytes are written, text or space: a fixed count the compiler
// unrolls, with no branch on the text's length.
template <TextColumn kColumn>
char* putText(char* at, CallerRecordView record) {
  // The whole width is read from the field's room, so never past the record.
  static_assert(kColumn.width <= kColumn.room);
  const unsigned char* text = record.bytes() + kColumn.offset + 1;
  const std::size_t length = record.textLength(kColumn.offset, kColumn.room);
  for (std::size_t i = 0; i < kColumn.width; ++i) {
    const unsigned char byte = text[i];
    const bool control = byte < 0x20 || byte == 0x7F;
    at[i] = i >= length ? ' ' : control ? '?' : static_cast<char>(byte);
  }
  if (kColumn.padded) return at + kColumn.width;
  return at + (length < kColumn.width ? length : kColumn.width);
}

/// The decimal digits of n (below 100,000), no leading zeros; gives how many.
inline std::size_t putDigits(char* at, std::uint32_t n) {
  const std::size_t count = n < 10 ? 1 : n < 100 ? 2 : n < 1000 ? 3 : n < 10000 ? 4 : 5;
  for (std::size_t i = count; i-- > 0; n /= 10) at[i] = static_cast<char>('0' + n % 10);
  return count;
}

/// The first three characters of the count's decimal form, sign included:
/// -45 gives "-45", -2147483648 "-21", 1234 "123".
inline std::size_t putCountStart(char* at, std::int32_t count) {
  const bool negative = count < 0;
  // Unsigned arithmetic, so that the most negative count has a magnitude.
  std::uint32_t magnitude = static_cast<std::uint32_t>(count);
  if (negative) {
    *at++ = '-';
    magnitude = 0u - magnitude;
  }
  // Two digits after a sign, three without.
  const std::uint32_t limit = negative ? 100 : 1000;
  while (magnitude >= limit) magnitude /= 10;
  return (negative ? 1 : 0) + putDigits(at, magnitude);
}

constexpr std::size_t longestLine(const CallerLineLayout& l) {
  return l.name.size() + l.node.size() + l.speed.size() + l.logOn.size() + l.logOff.size() +
         l.times.size() + l.location.size() + l.end.size() + kName.width + kNodeWidth +
         kSpeedWidth + kLogOn.width + kLogOff.width + kTimesWidth + kLocation.width;
}

}  // namespace caller_line

/// One caller line in the given layout, written in place into `out`.
template <const CallerLineLayout& kLayout>
void writeCallerLineIn(ByteOutput& out, CallerRecordView record) {
  using namespace caller_line;
  char* const start = out.reserve(longestLine(kLayout));
  char* at = putBytes(start, kLayout.name);
  at = putText<kName>(at, record);
  at = putBytes(at, kLayout.node);
  at += putDigits(at, record.node());
  at = putBytes(at, kLayout.speed);
  std::memset(at, ' ', kSpeedWidth);
  putDigits(at, record.speed());
  at += kSpeedWidth;
  at = putBytes(at, kLayout.logOn);
  at = putText<kLogOn>(at, record);
  at = putBytes(at, kLayout.logOff);
  at = putText<kLogOff>(at, record);
  at = putBytes(at, kLayout.times);
  std::memset(at, ' ', kTimesWidth);
  putCountStart(at, record.times());
  at += kTimesWidth;
  at = putBytes(at, kLayout.location);
  at = putText<kLocation>(at, record);
  at = putBytes(at, kLayout.end);
  out.wrote(at);
}

}  // namespace quorl
