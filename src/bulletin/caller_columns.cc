#include "bulletin/caller_columns.h"

namespace quorl {
namespace {

ByteText shownText(std::string_view field) {
  ByteText text(field);
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) text[i] = '?';
  }
  return text;
}

}  // namespace

CallerColumns makeCallerColumns(const CallerRecord& record) {
  CallerColumns columns;
  columns.name = PadRight(Left(shownText(record.name()), 22), 22);
  columns.node = Decimal(record.node());
  columns.speed = PadRight(Decimal(record.speed()), 5);
  columns.logOn = PadRight(shownText(record.logOn()), 5);
  columns.logOff = shownText(record.logOff());
  columns.times = PadRight(Left(Decimal(record.times()), 3), 4);
  columns.location = Left(shownText(record.location()), 19);
  return columns;
}

}  // namespace quorl
