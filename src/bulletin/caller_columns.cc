#include "bulletin/caller_columns.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace quorl {
namespace {

// Columns are made for every record of every pass, so each one is written
// straight into its place: the first `count` bytes, padded to `width`, in
// one go (tests hold this to the text operations it stands for).

// The first `kept` bytes of the column are in place: pad them to `width`.
void padColumn(std::size_t kept, std::size_t width, ByteText& column) {
  char* out = column.room();
  for (std::size_t i = kept; i < width; ++i) out[i] = ' ';
  column.resize(std::max(kept, width));
}

// A caller-typed field; its control bytes are shown as "?".
void shownColumn(std::string_view field, std::size_t count, std::size_t width,
                 ByteText& column) {
  char* out = column.room();
  std::size_t kept = std::min(field.size(), count);
  for (std::size_t i = 0; i < kept; ++i) {
    auto byte = static_cast<unsigned char>(field[i]);
    out[i] = byte < 0x20 || byte == 0x7F ? '?' : field[i];
  }
  padColumn(kept, width, column);
}

// The decimal form of a number: no leading zeros, "-" when negative.
void numberColumn(long long n, std::size_t count, std::size_t width, ByteText& column) {
  char digits[20];  // any long long with its sign
  const char* end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  std::size_t kept = std::min(static_cast<std::size_t>(end - digits), count);
  std::memcpy(column.room(), digits, kept);
  padColumn(kept, width, column);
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
