#include "bulletin/caller_columns.h"

#include <algorithm>
#include <cstring>

namespace quorl {
namespace {

// Columns are made for every record of every pass, so each one is written
// straight into its place: PadRight(Left(text, count), width) in one go.

// A caller-typed field; its control bytes are shown as "?".
void shownColumn(std::string_view field, std::size_t count, std::size_t width,
                 ByteText& column) {
  char* out = column.room();
  std::size_t kept = std::min(field.size(), count);
  for (std::size_t i = 0; i < kept; ++i) {
    auto byte = static_cast<unsigned char>(field[i]);
    out[i] = byte < 0x20 || byte == 0x7F ? '?' : field[i];
  }
  for (std::size_t i = kept; i < width; ++i) out[i] = ' ';
  column.resize(std::max(kept, width));
}

// The decimal form of a number: no leading zeros, "-" when negative.
void numberColumn(long long n, std::size_t count, std::size_t width, ByteText& column) {
  char digits[24];
  char* first = digits + sizeof digits;
  // The magnitude as unsigned, so that the most negative value works too.
  unsigned long long magnitude = n < 0 ? 0ULL - static_cast<unsigned long long>(n)
                                       : static_cast<unsigned long long>(n);
  do {
    *--first = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (n < 0) *--first = '-';
  std::size_t kept = std::min(static_cast<std::size_t>(digits + sizeof digits - first), count);
  char* out = column.room();
  std::memcpy(out, first, kept);
  for (std::size_t i = kept; i < width; ++i) out[i] = ' ';
  column.resize(std::max(kept, width));
}

constexpr std::size_t kWhole = ByteText::kCapacity;

}  // namespace

CallerColumns makeCallerColumns(const CallerRecord& record) {
  CallerColumns columns;
  shownColumn(record.name(), 22, 22, columns.name);
  numberColumn(record.node(), kWhole, 0, columns.node);
  numberColumn(record.speed(), kWhole, 5, columns.speed);
  shownColumn(record.logOn(), kWhole, 5, columns.logOn);
  shownColumn(record.logOff(), kWhole, 0, columns.logOff);
  numberColumn(record.times(), 3, 4, columns.times);
  shownColumn(record.location(), 19, 0, columns.location);
  return columns;
}

}  // namespace quorl
