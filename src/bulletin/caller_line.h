// A caller line written straight from the record's bytes into the output
// block: the seven columns of caller_columns.h, the same in every format; a
// format only says what goes before each column (bars, spaces, colours) and
// after the last.
//
// Lines are written for every record of every pass, so nothing is made on
// the way: room for the longest line is taken in the block once, each column
// is written into it at its full width, and the position moves on by the
// column's real width. Bytes written past that are overwritten by what
// follows, or lie past the line's end, where room is taken for them too.
// (Tests hold every format's line to the columns' table, made the plain way,
// for any record bytes.)
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "bulletin/byte_output.h"
#include "bulletin/caller_columns.h"
#include "callerlog/caller_record.h"

namespace quorl {

/// What a format puts before each column of a caller line, and at its end.
struct CallerLineLayout {
  std::string_view name, node, speed, logOn, logOff, times, location, end;
};

namespace caller_line {

/// A text column as the window below makes it: at most `width` bytes of
/// the text, control bytes as "?"; a padded column is filled with spaces to
/// `width`, another ends with its text.
struct TextColumn {
  std::size_t offset;
  std::size_t room;
  std::size_t width;
  bool padded;
  friend constexpr bool operator==(const TextColumn&, const TextColumn&) = default;
};

constexpr TextColumn textColumn(const CallerColumn& c) {
  return {c.field, c.room, c.kept, c.paddedTo != 0};
}

inline constexpr TextColumn kName = textColumn(caller_column::kName);
inline constexpr TextColumn kLogOn = textColumn(caller_column::kLogOn);
inline constexpr TextColumn kLogOff = textColumn(caller_column::kLogOff);
inline constexpr TextColumn kLocation = textColumn(caller_column::kLocation);
// A text column is cut to its width, and a padded one padded to that width.
static_assert([] {
  for (const CallerColumn& c : {caller_column::kName, caller_column::kLogOn, caller_column::kLogOff,
                                caller_column::kLocation})
    if (c.kind != CallerColumn::Kind::kText || (c.paddedTo != 0 && c.paddedTo != c.kept))
      return false;
  return true;
}());

// The number columns, written from tables of ready texts below: a node
// (0 to 255) whole, not padded; a speed (0 to 65535) whole, padded to 5; the
// first 3 characters of the count, padded to 4.
inline constexpr std::size_t kNodeWidth = caller_column::widest(caller_column::kNode);
inline constexpr std::size_t kSpeedWidth = caller_column::widest(caller_column::kSpeed);
inline constexpr std::size_t kTimesWidth = caller_column::widest(caller_column::kTimes);
static_assert(caller_column::kNode.kept >= 3 && caller_column::kNode.paddedTo == 0);
static_assert(caller_column::kSpeed.kept >= 5 && caller_column::kSpeed.paddedTo == 5);
static_assert(caller_column::kTimes.kept == 3 && caller_column::kTimes.paddedTo == 4);

inline char* putBytes(char* at, std::string_view bytes) {
  std::memcpy(at, bytes.data(), bytes.size());
  return at + bytes.size();
}

/// Room past a line's end that a column copied whole may write into.
inline constexpr std::size_t kScratch = 24;

/// Row n marks the first n bytes of a window: 0xFF, then 0.
inline constexpr auto kFirstBytes = [] {
  std::array<std::array<unsigned char, 24>, 64> rows{};
  for (std::size_t n = 0; n < rows.size(); ++n)
    for (std::size_t i = 0; i < n && i < 24; ++i) rows[n][i] = 0xFF;
  return rows;
}();

/// A window of the record as its text columns show, for one column or two
/// side by side (the log times lie together at the record's end): each byte
/// of a column's text, a control byte as "?", and spaces past the text.
///
/// Every byte of the window is made, text or space, with no jump on the
/// texts' lengths or their bytes, and the compiler does it a vector register
/// at a time. For that the window is 16 or 24 bytes of the record (a 16-
/// and an 8-byte register, no odd bytes left over; it starts before the
/// text where the record ends soon after it), it is kept apart from the
/// output (so the two cannot overlap), the index is a byte like the data (a
/// wider one keeps the loop one byte at a time), and where a text ends comes
/// from a table, not a comparison.
template <TextColumn kFirst, TextColumn kSecond = kFirst>
class ShownWindow {
  static constexpr std::size_t kTextStart = kFirst.offset + 1;
  static constexpr std::size_t kSize =
      kSecond.offset + 1 + kSecond.width - kTextStart <= 16 ? 16 : 24;
  static constexpr std::size_t kStart = std::min(kTextStart, kRecordSize - kSize);
  static constexpr unsigned char lead(TextColumn column) {
    return static_cast<unsigned char>(column.offset + 1 - kStart);
  }
  static_assert(kFirst.width <= kFirst.room && kSecond.width <= kSecond.room);
  static_assert(lead(kFirst) + kFirst.width <= lead(kSecond) || kFirst == kSecond);
  static_assert(lead(kSecond) + kSecond.width <= kSize);
  static_assert(lead(kSecond) + kSecond.room < kFirstBytes.size());
  static_assert(kSize <= kScratch);

 public:
  explicit ShownWindow(CallerRecordView record)
      : firstLength_(record.textLength(kFirst.offset, kFirst.room)),
        secondLength_(record.textLength(kSecond.offset, kSecond.room)) {
    const unsigned char* window = record.bytes() + kStart;
    const auto& firstText = kFirstBytes[lead(kFirst) + firstLength_];
    const auto& secondText = kFirstBytes[lead(kSecond) + secondLength_];
    for (unsigned char i = 0; i < kSize; ++i) {
      const unsigned char byte = window[i];
      const bool control = (byte < 0x20) | (byte == 0x7F);
      const unsigned char shown = control ? '?' : byte;
      const unsigned char inFirst = firstText[i], inSecond = secondText[i];
      const bool inText = (i < lead(kSecond) ? inFirst : inSecond) != 0;
      row_[i] = static_cast<char>(inText ? shown : ' ');
    }
  }

  /// Puts one of the window's columns: all its width, moving on by the
  /// width if it is padded, else by its text's length.
  template <TextColumn kColumn>
  char* put(char* at) const {
    static_assert(kColumn == kFirst || kColumn == kSecond);
    // A column at the window's start is copied whole, in the same pieces
    // the row was stored in (a copy of just its width would read across
    // two of them, which the processor cannot take straight from its
    // pending stores). The bytes past the width are scratch.
    if constexpr (lead(kColumn) == 0) {
      std::memcpy(at, row_, kSize);
    } else {
      std::memcpy(at, row_ + lead(kColumn), kColumn.width);
    }
    if (kColumn.padded) return at + kColumn.width;
    const std::size_t length = kColumn == kFirst ? firstLength_ : secondLength_;
    return at + std::min(length, kColumn.width);
  }

 private:
  std::size_t firstLength_;
  std::size_t secondLength_;
  char row_[kSize];
};

// Numbers come from small tables of ready texts, not digit by digit.

/// The decimal texts of 0 to 999, each padded with spaces to 4 bytes.
inline constexpr auto kNumberTexts = [] {
  std::array<std::array<char, 4>, 1000> texts{};
  for (std::size_t n = 0; n < texts.size(); ++n) {
    std::array<char, 4>& text = texts[n];
    text = {' ', ' ', ' ', ' '};
    const std::size_t length = n < 10 ? 1 : n < 100 ? 2 : 3;
    for (std::size_t i = length, rest = n; i-- > 0; rest /= 10)
      text[i] = static_cast<char>('0' + rest % 10);
  }
  return texts;
}();

/// "00" to "99", for the last two digits of a speed.
inline constexpr auto kDigitPairs = [] {
  std::array<std::array<char, 2>, 100> pairs{};
  for (std::size_t n = 0; n < pairs.size(); ++n)
    pairs[n] = {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
  return pairs;
}();

/// How many decimal digits n has (1 for 0), without a loop or a jump: the
/// count of bits gives it to within one, and one comparison settles it.
inline std::size_t decimalLength(std::uint32_t n) {
  static constexpr std::uint64_t kPowersOfTen[] = {
      1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000, 100'000'000, 1'000'000'000};
  // 1233 / 4096 is just over log10(2).
  const std::size_t guess = (static_cast<std::size_t>(std::bit_width(n | 1)) * 1233) >> 12;
  return guess + (n >= kPowersOfTen[guess] ? 1 : 0);
}

// All four bytes of the text: the fourth is scratch.
inline char* putNode(char* at, std::uint8_t node) {
  std::memcpy(at, kNumberTexts[node].data(), 4);
  return at + (node < 10 ? 1 : node < 100 ? 2 : 3);
}

inline char* putSpeed(char* at, std::uint16_t speed) {
  static_assert(kSpeedWidth == 5);
  if (speed < 1000) {
    std::memcpy(at, kNumberTexts[speed].data(), 4);
    at[4] = ' ';
  } else {
    // The hundreds (10 to 655), then the last two digits.
    const std::uint32_t hundreds = speed / 100;
    std::memcpy(at, kNumberTexts[hundreds].data(), 4);
    at[4] = ' ';
    std::memcpy(at + (hundreds < 100 ? 2 : 3), kDigitPairs[speed % 100].data(), 2);
  }
  return at + kSpeedWidth;
}

/// The first three characters of the count's decimal form, sign included
/// (-45 gives "-45", -2147483648 "-21", 1234 "123"), padded to 4.
inline char* putTimes(char* at, std::int32_t count) {
  static constexpr std::uint32_t kPowersOfTen[] = {
      1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000, 100'000'000};
  static_assert(kTimesWidth == 4);
  const bool negative = count < 0;
  // Unsigned arithmetic, so that the most negative count has a magnitude.
  std::uint32_t magnitude = static_cast<std::uint32_t>(count);
  if (negative) magnitude = 0u - magnitude;
  // The digits that fit after the sign, if any: the number without the rest.
  const std::size_t length = decimalLength(magnitude);
  const std::size_t kept = negative ? 2 : 3;
  // Divided even by 1: a jump around the division would be guessed wrong.
  const std::uint32_t leading = magnitude / kPowersOfTen[std::max(length, kept) - kept];
  if (negative) {
    at[0] = '-';
    std::memcpy(at + 1, kNumberTexts[leading].data(), 3);
  } else {
    std::memcpy(at, kNumberTexts[leading].data(), 4);
  }
  return at + kTimesWidth;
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
  char* const start = out.reserve(longestLine(kLayout) + kScratch);
  char* at = putBytes(start, kLayout.name);
  at = ShownWindow<kName>(record).put<kName>(at);
  at = putBytes(at, kLayout.node);
  at = putNode(at, record.node());
  at = putBytes(at, kLayout.speed);
  at = putSpeed(at, record.speed());
  const ShownWindow<kLogOn, kLogOff> logTimes(record);
  at = putBytes(at, kLayout.logOn);
  at = logTimes.put<kLogOn>(at);
  at = putBytes(at, kLayout.logOff);
  at = logTimes.put<kLogOff>(at);
  at = putBytes(at, kLayout.times);
  at = putTimes(at, record.times());
  at = putBytes(at, kLayout.location);
  at = ShownWindow<kLocation>(record).put<kLocation>(at);
  at = putBytes(at, kLayout.end);
  out.wrote(at);
}

}  // namespace quorl
